// Editing a task: every check runs, in a fixed order, before anything
// changes; the first one that fails is the message.

import { assign, replace_at, type TaskPriority, type TaskRecord, type WorkspaceSnapshot } from "../state";
import { refuse_with, TASK_TEXTS } from "./messages";
import { task_edit_lock } from "./acceptance";
import { is_calendar_date } from "./deadline";
import { set_task_dependencies } from "./dependencies";
import { normalize_directory_list, resolve_task_directories } from "./directories";
import { change_task_goal } from "./goal_change";

export interface TaskEditInput {
  readonly title: string;
  readonly acceptance: string;
  // Absent: unchanged.
  readonly delivery?: string;
  readonly deadline?: string;
  readonly directory: string;
  // Empty or absent: no goal.
  readonly goalId?: string;
  readonly priority?: TaskPriority;
  readonly stageId?: string;
  readonly dependencies: readonly string[];
}

const PRIORITIES: readonly unknown[] = ["low", "normal", "high"];

function or_none(text: string | undefined): string | undefined {
  return text === undefined || text === "" ? undefined : text;
}

function find_task(snapshot: WorkspaceSnapshot, id: string): TaskRecord | undefined {
  return snapshot.tasks.find((task) => task.id === id);
}

// The directories an edit leaves a task without a goal: the entered primary
// directory, with the additional ones only while the primary stays.
function entered_directories(task: TaskRecord, directory: string): string[] {
  const entered = directory.trim();
  const keeps_extra = entered === task.directory;
  return normalize_directory_list([entered, ...(keeps_extra ? task.workingDirectories : [])]);
}

function check_schedule(snapshot: WorkspaceSnapshot, task: TaskRecord, deadline: string): void {
  if (deadline === "") return;
  for (const id of task.dependencies ?? []) {
    const dependency = find_task(snapshot, id)?.deadline ?? "";
    if (dependency !== "" && dependency > deadline) refuse_with(TASK_TEXTS.deadline_before_dependency);
  }
  for (const other of snapshot.tasks) {
    const dependent = other.deadline ?? "";
    if (other.id !== task.id && (other.dependencies ?? []).includes(task.id) && dependent !== "" && dependent < deadline) {
      refuse_with(TASK_TEXTS.deadline_after_dependent);
    }
  }
}

export function update_task(snapshot: WorkspaceSnapshot, id: string, input: TaskEditInput): WorkspaceSnapshot {
  const task = find_task(snapshot, id);
  if (task === undefined) refuse_with(TASK_TEXTS.task_gone);
  const lock = task_edit_lock(task);
  if (lock !== undefined) refuse_with(lock);
  const title = (input.title ?? "").trim();
  if (title === "") refuse_with(TASK_TEXTS.title_blank);
  if (input.priority !== undefined && !PRIORITIES.includes(input.priority)) refuse_with(TASK_TEXTS.priority_invalid);
  const goal_id = or_none(input.goalId);
  const goal = goal_id === undefined ? undefined : snapshot.goals.find((candidate) => candidate.id === goal_id);
  if (goal_id !== undefined && goal === undefined) refuse_with(TASK_TEXTS.goal_missing);
  const is_subtask = or_none(task.parentTaskId) !== undefined;
  if (is_subtask) {
    const parent = find_task(snapshot, task.parentTaskId ?? "");
    if (parent === undefined) refuse_with(TASK_TEXTS.parent_missing);
    if (or_none(parent.goalId) !== goal_id) refuse_with(TASK_TEXTS.subtask_goal);
  }
  const stage_id = or_none(input.stageId);
  if (stage_id !== undefined && !(goal?.plan ?? []).some((stage) => stage.id === stage_id)) refuse_with(TASK_TEXTS.stage_foreign);
  const deadline = input.deadline !== undefined ? input.deadline.trim() : (task.deadline ?? "");
  if (deadline !== "" && !is_calendar_date(deadline)) refuse_with(TASK_TEXTS.deadline_invalid);
  if (deadline !== "" && goal !== undefined && goal.deadline !== "" && deadline > goal.deadline) {
    refuse_with(TASK_TEXTS.deadline_after_goal);
  }

  let next = snapshot;
  if (or_none(task.goalId) !== goal_id) {
    // A subtask's goal is its parent's (checked above); it never moves on its own.
    next = is_subtask
      ? assign(next, { tasks: replace_at(next.tasks, next.tasks.indexOf(task), assign(task, { goalId: goal_id })) })
      : change_task_goal(next, id, goal_id);
  }
  next = set_task_dependencies(next, id, input.dependencies ?? task.dependencies ?? []);
  const index = next.tasks.findIndex((candidate) => candidate.id === id);
  const current = next.tasks[index];
  check_schedule(next, current, deadline);

  const acceptance = (input.acceptance ?? "").trim();
  const delivery = input.delivery !== undefined ? input.delivery.trim() : (current.delivery ?? "");
  const requirements_changed = acceptance !== (current.acceptance ?? "").trim() || delivery !== (current.delivery ?? "").trim();
  const directories = current.goalId !== undefined
    ? resolve_task_directories(next, current)
    : entered_directories(current, input.directory ?? "");
  const primary = directories[0] ?? "";
  const former = current.directory;
  const keeps_legacy = former !== "" && former !== primary && current.legacyArtifactDirectory === undefined;
  const same_directories = current.workingDirectories.length === directories.length
    && directories.every((directory, at) => current.workingDirectories[at] === directory);
  const edited = assign(current, {
    title,
    ...(acceptance !== (current.acceptance ?? "") ? { acceptance } : {}),
    ...(input.delivery !== undefined || current.delivery !== undefined ? { delivery } : {}),
    ...(input.deadline !== undefined || current.deadline !== undefined ? { deadline } : {}),
    ...(input.priority !== undefined ? { priority: input.priority } : {}),
    stageId: stage_id,
    directory: primary,
    ...(same_directories ? {} : { workingDirectories: directories }),
    ...(keeps_legacy ? { legacyArtifactDirectory: former } : {}),
    ...(requirements_changed
      ? {
        requirementsVersion: (current.requirementsVersion ?? 0) + 1,
        ...(current.businessStatus === "done" ? { businessStatus: "review" as const } : {}),
      }
      : {}),
  });
  return assign(next, { tasks: replace_at(next.tasks, index, edited) });
}
