// Creating a task from the new-task dialog: the slow steps (the goal's
// directories, a standalone task's managed directory) come first, then one
// update re-checks everything on the snapshot of that moment.

import { assign, type TaskExecutor, type TaskMember, type TaskMode, type Update, type WorkspaceSnapshot } from "../state";
import { member_from_profile } from "../agents/members";
import { new_id } from "../state/ids";
import { create_task } from "./create";
import { ensure_goal_directories, goal_directories, normalize_directory_list, resolve_task_directories } from "./directories";
import { refuse_with, TASK_TEXTS } from "./messages";
import { update_task } from "./update_task";
import type { Language } from "../text/both_texts";

// The executor choice: the temporary agent on the default runtime, a person,
// or an agent profile by id.
export type DialogExecutor = { kind: "agent" } | { kind: "human" } | { kind: "profile"; profileId: string };

export interface NewTaskDialogInput {
  readonly title: string;
  // None: "Standalone task".
  readonly goalId?: string;
  readonly parentTaskId?: string;
  readonly directory: string;
  readonly acceptance: string;
  readonly delivery: string;
  readonly deadline: string;
  readonly executor: DialogExecutor;
  readonly mode: TaskMode;
}

export interface NewTaskDialogPorts {
  readonly update: Update;
  snapshot(): WorkspaceSnapshot | null;
  // The desktop application's managed directory under an identifier; null in
  // the browser preview, which has none.
  readonly managed_directory: ((id: string) => Promise<string>) | null;
  language(): Language;
}

function managed_directory_id(task_id: string): string {
  return `task-${task_id}`;
}

function dialog_members(snapshot: WorkspaceSnapshot, executor: DialogExecutor): readonly TaskMember[] | undefined {
  if (executor.kind === "human") return [];
  if (executor.kind === "agent") return undefined;
  const profile = snapshot.agents.find((candidate) => candidate.id === executor.profileId);
  return profile === undefined ? undefined : [member_from_profile(profile)];
}

function executor_of(choice: DialogExecutor): TaskExecutor {
  return choice.kind === "human" ? "human" : "agent";
}

// The id of the new task, which is then the active one. The task id is drawn
// before the managed directory is asked for, so that the directory carries
// the id of the task it belongs to.
export async function create_task_from_dialog(ports: NewTaskDialogPorts, input: NewTaskDialogInput): Promise<string> {
  if (input.title.trim() === "") refuse_with(TASK_TEXTS.title_blank);
  const id = new_id();
  const before = ports.snapshot();
  const parent = input.parentTaskId === undefined ? undefined : before?.tasks.find((task) => task.id === input.parentTaskId);
  const goal_id = input.parentTaskId !== undefined ? parent?.goalId : input.goalId;
  let managed = "";
  if (goal_id !== undefined) {
    await ensure_goal_directories(ports.update, goal_id, ports.managed_directory);
  } else if (input.directory.trim() === "" && input.parentTaskId === undefined && ports.managed_directory !== null) {
    managed = await ports.managed_directory(managed_directory_id(id));
  }
  const language = ports.language();
  await ports.update((snapshot) => {
    const parent_now = input.parentTaskId === undefined ? undefined : snapshot.tasks.find((task) => task.id === input.parentTaskId);
    if (input.parentTaskId !== undefined && parent_now === undefined) refuse_with(TASK_TEXTS.parent_gone);
    const goal = goal_id === undefined ? undefined : snapshot.goals.find((candidate) => candidate.id === goal_id);
    const from_goal = goal === undefined ? [] : goal_directories(snapshot, goal);
    const from_parent = parent_now === undefined ? [] : resolve_task_directories(snapshot, parent_now);
    const entered = input.directory.trim() !== "" ? input.directory : managed !== "" ? managed : (snapshot.settings.defaultDirectory ?? "");
    const directories = from_goal.length > 0 ? from_goal : from_parent.length > 0 ? from_parent : normalize_directory_list([entered]);
    const record = create_task(snapshot.settings, {
      id,
      title: input.title,
      workingDirectories: directories,
      mode: input.mode,
      members: dialog_members(snapshot, input.executor),
      goalId: goal_id,
      parentTaskId: input.parentTaskId,
      acceptance: input.acceptance,
      executor: executor_of(input.executor),
    }, language);
    const inserted = assign(snapshot, { tasks: [record, ...snapshot.tasks], activeTaskId: record.id });
    return update_task(inserted, record.id, {
      title: record.title,
      acceptance: input.acceptance,
      directory: record.directory,
      goalId: goal_id,
      priority: "normal",
      dependencies: [],
      deadline: input.deadline,
      delivery: input.delivery,
    });
  });
  return id;
}
