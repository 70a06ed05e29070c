// Talking to the goal assistant: sending (steering a running turn, or starting
// a new one on the goal's assistant task), stopping, starting from a first
// idea, confirming a draft and asking for task proposals. These take the run
// ports, as the run operations do, and what the goal views show of them.

import { commit_goal_change, create_goal, GOAL_TEXTS, update_goal } from "../goals";
import { message_of, type RunPorts } from "../runs/ports";
import { steer_running_members, stop_task_run } from "../runs/run_input";
import { start_task_run } from "../runs/start_task_run";
import { assign, with_task, type Goal, type TaskRecord, type TaskRun, type WorkspaceSnapshot } from "../state";
import { pick_text } from "../text/both_texts";
import { task_has_running_member } from "../tasks/activity";
import { ensure_goal_directories, goal_directories } from "../tasks/directories";
import { assistant_task_of } from "./apply_reply";
import { create_assistant_task } from "./assistant_task";
import { confirm_goal_draft } from "./draft_edits";
import { ASSISTANT_TEXTS, refuse_assistant } from "./messages";
import { build_assistant_prompt } from "./prompt";
import { with_assistant, type AssistantPhase, type DraftVersions, type GoalDraft } from "./records";

// What the goal views show of these operations.
export interface AssistantViewPorts {
  // The page's error line: a message, or null to clear it.
  page_error(text: string | null): void;
  // A plan request for the goal is under way, or no longer.
  plan_pending(goal_id: string, pending: boolean): void;
  // The goal was confirmed for the first time: the confirmation notice and the goal's Tasks tab.
  first_confirmed(goal_id: string): void;
}

function find_goal(snapshot: WorkspaceSnapshot | null, goal_id: string): Goal | undefined {
  return snapshot?.goals.find((goal) => goal.id === goal_id);
}

// The new or kept assistant task for this turn: a kept task keeps its id,
// conversation and runs, and its member's id while the runtime stays.
function turn_task(existing: TaskRecord | undefined, fresh: TaskRecord, directories: readonly string[]): TaskRecord {
  if (existing === undefined) return { ...fresh, workingDirectories: directories };
  const [member] = fresh.members;
  const old = existing.members[0];
  const kept = old !== undefined && old.runtimeId === member.runtimeId ? { ...member, id: old.id } : member;
  return { ...existing, directory: directories[0], workingDirectories: directories, mode: "solo", members: [kept] };
}

interface PreparedTurn {
  task_id: string;
  prompt: string;
}

function prepare_turn(
  snapshot: WorkspaceSnapshot, goal_id: string, input: string, phase: AssistantPhase, runtime_id: string | undefined,
  ensured: readonly string[], ports: RunPorts, turn: PreparedTurn,
): WorkspaceSnapshot {
  const goal = find_goal(snapshot, goal_id);
  if (goal === undefined) refuse_assistant(GOAL_TEXTS.goal_missing);
  const existing = assistant_task_of(snapshot, goal);
  if (existing !== undefined && (task_has_running_member(existing) || existing.historyPending === true)) {
    refuse_assistant(ASSISTANT_TEXTS.assistant_busy);
  }
  const own = goal_directories(snapshot, goal);
  const directories = own.length > 0 ? own : [...ensured];
  const runtime = runtime_id ?? existing?.members[0]?.runtimeId ?? snapshot.settings.defaultRuntime;
  const fresh = create_assistant_task(snapshot.settings, goal_id, directories[0] ?? "", runtime, ports.language());
  const task = turn_task(existing, fresh, directories);
  const updated = with_assistant(goal, { taskId: task.id, requestPhase: phase, error: undefined });
  turn.task_id = task.id;
  turn.prompt = build_assistant_prompt(updated, phase, input);
  const placed = existing === undefined
    ? assign(snapshot, { tasks: [...snapshot.tasks, task] })
    : with_task(snapshot, existing.id, () => task);
  return assign(placed, { goals: snapshot.goals.map((candidate) => (candidate === goal ? updated : candidate)) });
}

// Steers a running assistant with the input, or starts a new turn in `phase`
// on the given runtime (else the assistant's, else the default one).
export async function send_to_goal_assistant(
  ports: RunPorts, goal_id: string, input: string, phase: AssistantPhase, runtime_id?: string,
): Promise<TaskRun | undefined> {
  if (!ports.desktop) refuse_assistant(ASSISTANT_TEXTS.browser_preview);
  const snapshot = ports.snapshot();
  const goal = find_goal(snapshot, goal_id);
  const running = snapshot === null || goal === undefined ? undefined : assistant_task_of(snapshot, goal);
  if (running !== undefined && task_has_running_member(running)) {
    await steer_running_members(ports, running.id, input, "all");
    return undefined;
  }
  const ensured = await ensure_goal_directories((transform) => ports.update(transform), goal_id, (id) => ports.managed_directory(id));
  const current = find_goal(ports.snapshot(), goal_id);
  const kept = current === undefined ? undefined : assistant_task_of(ports.snapshot()!, current);
  if (kept !== undefined) await ports.ensure_task_ready(kept.id);
  const turn: PreparedTurn = { task_id: "", prompt: "" };
  const chosen = runtime_id === undefined || runtime_id === "" ? undefined : runtime_id;
  await ports.update((latest) => prepare_turn(latest, goal_id, input, phase, chosen, ensured, ports, turn));
  const display = input.trim() !== "" ? input : pick_text(ASSISTANT_TEXTS.empty_input_display, ports.language());
  return start_task_run(ports, turn.task_id, turn.prompt, "all", undefined, display);
}

// Stops every run of the assistant task that still has running members.
export async function stop_goal_assistant(ports: RunPorts, goal_id: string): Promise<void> {
  const snapshot = ports.snapshot();
  const goal = find_goal(snapshot, goal_id);
  const task = snapshot === null || goal === undefined ? undefined : assistant_task_of(snapshot, goal);
  if (task === undefined) return;
  const running = task.runs.filter((run) => run.members.some((member) => member.status === "running"));
  await Promise.all(running.map((run) => stop_task_run(ports, task.id, run.id)));
}

// A new goal from a first idea, shown at once; in the desktop application
// with a runtime chosen, the idea goes to the assistant too. Returns the
// goal's id.
export async function start_goal_exploration(
  ports: RunPorts, view: AssistantViewPorts, text: string, runtime_id?: string,
): Promise<string> {
  const made = create_goal({ title: text }, { language: ports.language() });
  const directories = ports.desktop ? [await ports.managed_directory(made.id)] : undefined;
  const goal = with_assistant({ ...made, ...(directories !== undefined ? { workingDirectories: directories } : {}) }, { input: text });
  await commit_goal_change((transform) => ports.update(transform), (snapshot) =>
    assign(snapshot, { goals: [...snapshot.goals, goal], activeGoalId: goal.id, goalExplorationInput: "" }));
  if (ports.desktop && runtime_id !== undefined && runtime_id !== "") {
    try {
      await send_to_goal_assistant(ports, goal.id, text, "clarify", runtime_id);
    } catch (error) {
      view.page_error(message_of(error, ports.language()));
      return goal.id;
    }
    // Sent: the idea is the conversation's first message, no longer unsent
    // text of the composer (kept there only where it could not be sent).
    await ports.update((snapshot) => update_goal(snapshot, goal.id, (found) =>
      found.assistant?.input === text ? with_assistant(found, { input: "" }) : found)).catch(() => undefined);
  }
  return goal.id;
}

// A plan request marked pending for its whole span; its failure is the page's.
async function request_plan(
  ports: RunPorts, view: AssistantViewPorts, goal_id: string, input: string, runtime_id: string | undefined,
): Promise<void> {
  view.plan_pending(goal_id, true);
  try {
    await send_to_goal_assistant(ports, goal_id, input, "plan", runtime_id);
  } finally {
    view.plan_pending(goal_id, false);
  }
}

// Confirms the draft (a refusal is thrown to the draft panel), then asks for
// task proposals on the chosen runtime.
export async function confirm_and_plan(
  ports: RunPorts, view: AssistantViewPorts, goal_id: string, draft: GoalDraft | undefined, runtime_id: string | undefined,
  versions: DraftVersions | undefined,
): Promise<void> {
  const confirmed_before = find_goal(ports.snapshot(), goal_id)?.assistant?.confirmedVersion !== undefined;
  const language = ports.language();
  await commit_goal_change((transform) => ports.update(transform), (snapshot) =>
    confirm_goal_draft(snapshot, goal_id, draft, versions, { language }));
  if (!confirmed_before) {
    view.first_confirmed(goal_id);
    view.page_error(null);
  }
  if (!ports.desktop || runtime_id === undefined || runtime_id === "") return;
  try {
    await request_plan(ports, view, goal_id, pick_text(ASSISTANT_TEXTS.plan_request, language), runtime_id);
  } catch (error) {
    view.page_error(message_of(error, language));
  }
}

// Asks again for task proposals that keep what the person edited or adopted;
// a failure is thrown to the proposal list.
export async function propose_tasks_again(ports: RunPorts, view: AssistantViewPorts, goal_id: string): Promise<void> {
  if (!ports.desktop) refuse_assistant(ASSISTANT_TEXTS.browser_preview);
  view.page_error(null);
  await request_plan(ports, view, goal_id, pick_text(ASSISTANT_TEXTS.propose_again, ports.language()), undefined);
}
