// Applying a finished assistant run to its goal: once per run, and only when
// neither the goal, its context, a newer request nor the person's own edits
// moved on while the assistant answered. Any problem is stored as the
// assistant's error; only the goal's assistant state ever changes.

import { assign, replace_at, task_position, type Goal, type TaskRecord, type TaskRun, type WorkspaceSnapshot } from "../state";
import { pick_text, type BothTexts, type Language } from "../text/both_texts";
import { ASSISTANT_TEXTS } from "./messages";
import { merge_task_proposals } from "./proposals";
import { parse_assistant_reply } from "./parse_reply";
import { stored_draft, stored_proposals, with_assistant, type AssistantPatch, type AssistantPhase } from "./records";
import { finished_reply, run_reply_messages } from "./reply_text";

// The goal's assistant task: the task its state names, of the assistant's
// kind and of this goal. Looked up by position: the watchers ask for every
// goal's after each change, a live event's among them.
export function assistant_task_of(snapshot: WorkspaceSnapshot, goal: Goal): TaskRecord | undefined {
  const task_id = goal.assistant?.taskId;
  if (task_id === undefined || task_id === "") return undefined;
  const task = snapshot.tasks[task_position(snapshot.tasks, task_id)] as TaskRecord | undefined;
  return task !== undefined && task.kind === "goal_assistant" && task.goalId === goal.id ? task : undefined;
}

const same_json = (left: unknown, right: unknown) => JSON.stringify(left) === JSON.stringify(right);

type Outcome = { readonly failure: BothTexts } | { readonly store: AssistantPatch };

function fails(failure: BothTexts): Outcome {
  return { failure };
}

// The first check the reply fails, or what storing it sets.
function outcome(live: Goal, context: Goal | undefined, phase: AssistantPhase, task: TaskRecord, run: TaskRun): Outcome {
  if (context === undefined || context.id !== live.id || context.version !== live.version) return fails(ASSISTANT_TEXTS.goal_changed);
  if (context.currentState.version !== live.currentState.version) return fails(ASSISTANT_TEXTS.context_changed);
  const requested = live.assistant?.requestPhase;
  if (requested !== undefined && requested !== phase) return fails(ASSISTANT_TEXTS.newer_request);
  const untouched = phase === "clarify"
    ? same_json(stored_draft(live), stored_draft(context))
    : same_json(stored_proposals(live), stored_proposals(context));
  if (!untouched) return fails(ASSISTANT_TEXTS.edited_during_reply);
  const messages = run_reply_messages(task, run);
  if (messages.length === 0 || messages.some((message) => message.streaming === true)) return fails(ASSISTANT_TEXTS.reply_incomplete);
  const live_proposals = stored_proposals(live);
  const parsed = parse_assistant_reply(finished_reply(task, run), context.version, phase, live.deadline, live_proposals);
  if (!parsed.ok) return fails(parsed.message);
  if (parsed.phase === "plan") return { store: { proposals: merge_task_proposals(live_proposals, parsed.proposals, live.version) } };
  // A clarify reply without a draft asked a question: nothing more to store.
  if (parsed.draft === undefined) return { store: {} };
  return { store: { draft: parsed.draft, draftGoalVersion: context.version, draftStateVersion: context.currentState.version } };
}

export function apply_assistant_reply(
  snapshot: WorkspaceSnapshot, goal_id: string, run_id: string, language: Language = "en",
): WorkspaceSnapshot {
  const index = snapshot.goals.findIndex((goal) => goal.id === goal_id);
  const live = snapshot.goals[index];
  if (live?.assistant === undefined || live.assistant.processedRunId === run_id) return snapshot;
  const task = assistant_task_of(snapshot, live);
  if (task === undefined || task.historyPending === true) return snapshot;
  const run = task.runs.at(-1);
  if (run === undefined || run.id !== run_id || run.members.length === 0) return snapshot;
  if (run.members.some((member) => member.status !== "completed")) return snapshot;
  const context = run.context?.goal;
  const phase = context?.assistant?.requestPhase ?? live.assistant.requestPhase;
  if (phase === undefined) return snapshot;
  let result: Outcome;
  try {
    result = outcome(live, context, phase, task, run);
  } catch {
    // Whatever a damaged record makes the reading throw reads as no usable reply.
    result = fails(ASSISTANT_TEXTS.reply_invalid);
  }
  const patch = "failure" in result ? { error: pick_text(result.failure, language) } : result.store;
  const goal = with_assistant(live, { processedRunId: run_id, requestPhase: undefined, error: undefined, ...patch });
  return assign(snapshot, { goals: replace_at(snapshot.goals, index, goal) });
}
