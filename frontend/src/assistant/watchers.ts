// The root view's two passes over the goals, made whenever the workspace
// changes: recovering the history of an assistant task whose request waits
// on it, and applying finished replies. Each remembers, per page session,
// the runs it has dealt with or is dealing with.

import { message_of, type RunPorts } from "../runs/ports";
import { replace_at, type Goal, type TaskRun, type WorkspaceSnapshot } from "../state";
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
// among them: the goals are gone over once per snapshot.
const waiting_by_snapshot = new WeakMap<WorkspaceSnapshot, readonly Waiting[]>();

function waiting_goals(snapshot: WorkspaceSnapshot): readonly Waiting[] {
  const known = waiting_by_snapshot.get(snapshot);
  if (known !== undefined) return known;
  const waiting: Waiting[] = [];
  for (const goal of snapshot.goals) {
    if (goal.assistant?.requestPhase === undefined) continue;
    const task = assistant_task_of(snapshot, goal);
    const run = task?.runs.at(-1);
    if (task === undefined || run === undefined || goal.assistant.processedRunId === run.id) continue;
    waiting.push({ goal, task_id: task.id, historyPending: task.historyPending === true, run });
  }
  waiting_by_snapshot.set(snapshot, waiting);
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
