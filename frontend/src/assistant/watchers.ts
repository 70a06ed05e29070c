// The root view's two passes over the goals, made whenever the workspace
// changes: recovering the history of an assistant task whose request waits
// on it, and applying finished replies. Each remembers, per page session,
// the runs it has dealt with or is dealing with.

import { message_of, type RunPorts } from "../runs/ports";
import { replace_at, task_positions, type Goal, type TaskRecord, type TaskRun, type WorkspaceSnapshot } from "../state";
import { pick_text } from "../text/both_texts";
import { apply_assistant_reply, assistant_task_of } from "./apply_reply";
import { ASSISTANT_TEXTS } from "./messages";
import { with_assistant } from "./records";

interface Waiting {
  readonly goal: Goal;
  readonly task_id: string;
  readonly historyPending: boolean;
  readonly run: TaskRun;
}

// Goals with an outstanding request whose assistant task's last run is not
// processed yet. Both watchers look after every change, a live event's
// among them: what the last look found is kept while the goals, the places
// of the tasks and the records at the places it read are the same.
interface Look {
  readonly goals: readonly Goal[];
  readonly positions: ReadonlyMap<string, number>;
  // The places read and the records found there.
  readonly read: readonly number[];
  readonly records: readonly (TaskRecord | undefined)[];
  readonly waiting: readonly Waiting[];
}
let last_look: Look | null = null;

function still_holds(look: Look, snapshot: WorkspaceSnapshot): boolean {
  if (look.goals !== snapshot.goals || look.positions !== task_positions(snapshot.tasks)) return false;
  for (let index = 0; index < look.read.length; index += 1) if (snapshot.tasks[look.read[index]] !== look.records[index]) return false;
  return true;
}

function waiting_goals(snapshot: WorkspaceSnapshot): readonly Waiting[] {
  if (last_look !== null && still_holds(last_look, snapshot)) return last_look.waiting;
  const positions = task_positions(snapshot.tasks);
  const read: number[] = [];
  const records: (TaskRecord | undefined)[] = [];
  const waiting: Waiting[] = [];
  for (const goal of snapshot.goals) {
    if (goal.assistant?.requestPhase === undefined) continue;
    const at = positions.get(goal.assistant.taskId) ?? -1;
    read.push(at);
    records.push(snapshot.tasks[at]);
    const task = assistant_task_of(snapshot, goal);
    const run = task?.runs.at(-1);
    if (task === undefined || run === undefined || goal.assistant.processedRunId === run.id) continue;
    waiting.push({ goal, task_id: task.id, historyPending: task.historyPending === true, run });
  }
  last_look = { goals: snapshot.goals, positions, read, records, waiting };
  return waiting;
}

// Loads each waiting history once per run id; a failure is a notice and the
// goal's assistant error.
export function recover_assistant_history(ports: RunPorts, tried: Set<string>): Promise<void>[] {
  const snapshot = ports.snapshot();
  if (snapshot === null) return [];
  return waiting_goals(snapshot)
    .filter(({ historyPending, run }) => historyPending && !tried.has(run.id))
    .map(async ({ goal, task_id, run }) => {
      tried.add(run.id);
      try {
        await ports.ensure_task_ready(task_id);
      } catch (error) {
        const language = ports.language();
        ports.notice(message_of(error, language));
        const text = pick_text(ASSISTANT_TEXTS.history_failed, language);
        await ports.update((current) => {
          const index = current.goals.findIndex((candidate) => candidate.id === goal.id);
          if (index < 0) return current;
          const next = with_assistant(current.goals[index], { error: text });
          return next === current.goals[index] ? current : { ...current, goals: replace_at(current.goals, index, next) };
        }).catch(() => undefined);
      }
    });
}

// Applies each finished reply while everything is saved, at most one
// application per run id at a time; a failed one may be tried again.
export function apply_finished_replies(ports: RunPorts, applying: Set<string>): Promise<void>[] {
  const snapshot = ports.snapshot();
  if (snapshot === null || !ports.saved()) return [];
  return waiting_goals(snapshot)
    .filter(({ historyPending, run }) => !historyPending && !applying.has(run.id)
      && run.members.length > 0 && run.members.every((member) => member.status === "completed"))
    .map(async ({ goal, run }) => {
      applying.add(run.id);
      try {
        await ports.update((current) => apply_assistant_reply(current, goal.id, run.id, ports.language()));
      } catch (error) {
        ports.notice(message_of(error, ports.language()));
      } finally {
        applying.delete(run.id);
      }
    });
}
