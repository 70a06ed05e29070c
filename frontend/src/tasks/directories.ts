// Every task's working directories: a primary directory first, then the
// additional ones. A task of a goal follows the goal's list, a subtask its
// parent's, and a task with nothing of its own the default directory. A busy
// task is never moved: its running agents work in the directories they have.

import { assign, map_shared, type Goal, type TaskRecord, type Update, type WorkspaceSnapshot } from "../state";
import { now_iso } from "../state/ids";
import { task_is_busy } from "./activity";
import { refuse_with, TASK_TEXTS } from "./messages";
import { refuse } from "../text/both_texts";

// Text with its blanks and trailing slashes removed, repeated while either
// uncovers the other ("/a /" ends as "/a"), so that a normalised list is
// already final: loading it again never changes it.
function strip_directory(trimmed: string): string {
  let directory = trimmed;
  for (;;) {
    const next = directory.replace(/\/+$/, "").trim();
    if (next === directory) return directory;
    directory = next;
  }
}

// Texts only, trimmed, trailing slashes removed ("/" stays the root), repeats
// dropped keeping the first; anything that is not a list gives no directories.
export function normalize_directory_list(value: unknown): string[] {
  if (!Array.isArray(value)) return [];
  const seen = new Set<string>();
  const list: string[] = [];
  for (const element of value as unknown[]) {
    if (typeof element !== "string") continue;
    const trimmed = element.trim();
    let directory = strip_directory(trimmed);
    if (directory === "") {
      if (!trimmed.startsWith("/")) continue;
      directory = "/";
    }
    if (seen.has(directory)) continue;
    seen.add(directory);
    list.push(directory);
  }
  return list;
}

export function task_directories(task: TaskRecord): string[] {
  return normalize_directory_list([task.directory, ...normalize_directory_list(task.workingDirectories)]);
}

function same_list(left: readonly unknown[] | undefined, right: readonly string[]): boolean {
  return left !== undefined && left.length === right.length && left.every((element, index) => element === right[index]);
}

// The goal's own list; without one, the directories its tasks use (its
// ordinary tasks when it has any, else its assistant task).
export function goal_directories(snapshot: WorkspaceSnapshot, goal: Goal): string[] {
  const own = normalize_directory_list(goal.workingDirectories);
  if (own.length > 0) return own;
  const tasks = snapshot.tasks.filter((task) => task.demo !== true && task.goalId === goal.id);
  const ordinary = tasks.filter((task) => task.kind !== "goal_assistant");
  const sources = ordinary.length > 0 ? ordinary : tasks;
  return normalize_directory_list(sources.flatMap(task_directories));
}

function find_goal(snapshot: WorkspaceSnapshot, goal_id: string | undefined): Goal | undefined {
  return goal_id === undefined ? undefined : snapshot.goals.find((goal) => goal.id === goal_id);
}

export function resolve_task_directories(snapshot: WorkspaceSnapshot, task: TaskRecord): string[] {
  const goal = find_goal(snapshot, task.goalId);
  if (goal !== undefined) {
    const list = goal_directories(snapshot, goal);
    if (list.length > 0) return list;
  }
  const own = task_directories(task);
  if (own.length > 0) return own;
  const parent = task.parentTaskId === undefined || task.parentTaskId === task.id
    ? undefined
    : snapshot.tasks.find((candidate) => candidate.id === task.parentTaskId);
  if (parent !== undefined) {
    const parent_goal = find_goal(snapshot, parent.goalId);
    const list = parent_goal !== undefined ? goal_directories(snapshot, parent_goal) : task_directories(parent);
    if (list.length > 0) return list;
  }
  return normalize_directory_list([snapshot.settings.defaultDirectory]);
}

// The task moved to its resolved directories, remembering the primary
// directory it leaves once; the very task when nothing moves.
export function align_task_directories(snapshot: WorkspaceSnapshot, task: TaskRecord): TaskRecord {
  const list = resolve_task_directories(snapshot, task);
  if (list.length === 0 || task_is_busy(task)) return task;
  if (task.directory === list[0] && same_list(task.workingDirectories, list)) return task;
  const former = task.directory;
  const keeps_legacy = typeof former === "string" && former !== "" && former !== list[0]
    && task.legacyArtifactDirectory === undefined;
  return assign(task, {
    directory: list[0],
    workingDirectories: list,
    ...(keeps_legacy ? { legacyArtifactDirectory: former } : {}),
  });
}

function align_goal_tasks(snapshot: WorkspaceSnapshot, goal_id: string | undefined): WorkspaceSnapshot {
  const tasks = map_shared(snapshot.tasks, (task) =>
    task.demo === true || (goal_id !== undefined && task.goalId !== goal_id) ? task : align_task_directories(snapshot, task));
  return assign(snapshot, { tasks });
}

// Goals run here, on a system whose paths begin with "/": a drive-letter path
// would be accepted and could never be used.
const is_absolute_path = (directory: string) => directory.startsWith("/");

export function set_goal_directories(snapshot: WorkspaceSnapshot, goal_id: string, value: unknown): WorkspaceSnapshot {
  const index = snapshot.goals.findIndex((goal) => goal.id === goal_id);
  if (index < 0) refuse("目标不存在", "Goal does not exist");
  const list = normalize_directory_list(value);
  if (list.length === 0) refuse("请为此目标保留一个主工作目录。", "Keep one primary working directory for this goal.");
  if (!list.every(is_absolute_path)) {
    refuse("请输入完整的绝对目录路径。", "Enter a full absolute directory path.");
  }
  const goal = snapshot.goals[index];
  const goals = same_list(goal.workingDirectories, list)
    ? snapshot.goals
    : snapshot.goals.map((candidate, at) =>
      at === index ? { ...candidate, workingDirectories: list, updatedAt: now_iso() } : candidate);
  return align_goal_tasks(assign(snapshot, { goals }), goal_id);
}

function align_once(snapshot: WorkspaceSnapshot): WorkspaceSnapshot {
  const goals = map_shared(snapshot.goals, (goal) => {
    const list = goal_directories(snapshot, goal);
    return list.length === 0 || same_list(goal.workingDirectories, list) ? goal : { ...goal, workingDirectories: list };
  });
  return align_goal_tasks(assign(snapshot, { goals }), undefined);
}

// Every goal takes the list its tasks give it when it has none stored (its
// `updatedAt` untouched: nothing was edited), then every task follows. A
// task that only now got directories (the default one) gives its goal a list
// on a second pass, so the pass is repeated until nothing moves: aligning an
// aligned workspace must give the very same workspace.
export function align_workspace_directories(snapshot: WorkspaceSnapshot): WorkspaceSnapshot {
  let aligned = snapshot;
  for (let pass = 0; pass < 4; pass += 1) {
    const next = align_once(aligned);
    if (next === aligned) break;
    aligned = next;
  }
  return aligned;
}

function goal_of(snapshot: WorkspaceSnapshot, goal_id: string): Goal {
  return find_goal(snapshot, goal_id) ?? refuse_with(TASK_TEXTS.goal_missing);
}

// The snapshot the store holds now (an update that changes nothing saves nothing).
async function latest(update: Update): Promise<WorkspaceSnapshot> {
  let seen: WorkspaceSnapshot | undefined;
  await update((snapshot) => {
    seen = snapshot;
    return snapshot;
  });
  return seen!;
}

// The goal's working directories. A goal without any (nor tasks that have
// some) gets its managed directory, asked of `managed_directory`; the browser
// preview passes none and has no directory. A list found is stored.
export async function ensure_goal_directories(
  update: Update, goal_id: string, managed_directory: ((goal_id: string) => Promise<string>) | null,
): Promise<string[]> {
  const snapshot = await latest(update);
  const first = goal_directories(snapshot, goal_of(snapshot, goal_id));
  const made = first.length > 0 || managed_directory === null ? first : [await managed_directory(goal_id)];
  let list: string[] = [];
  await update((snapshot) => {
    const own = goal_directories(snapshot, goal_of(snapshot, goal_id));
    list = own.length > 0 ? own : made;
    return list.length > 0 ? set_goal_directories(snapshot, goal_id, list) : snapshot;
  });
  return list;
}
