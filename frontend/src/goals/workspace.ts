// Goals inside the workspace: one goal changed by an operation, and the
// goal's working directories, made on demand.

import { assign, type Goal, type WorkspaceSnapshot } from "../state";
import { goal_directories, set_goal_directories } from "../tasks/directories";
import { GOAL_TEXTS } from "./messages";
import { refuse_goal } from "./operation";

export type Transform = (snapshot: WorkspaceSnapshot) => WorkspaceSnapshot;
// The store's `update`: applies the transform at once, settles once saved.
export type Update = (transform: Transform) => Promise<void>;

export function find_goal(snapshot: WorkspaceSnapshot, goal_id: string): Goal {
  const goal = snapshot.goals.find((candidate) => candidate.id === goal_id);
  if (goal === undefined) refuse_goal(GOAL_TEXTS.goal_missing);
  return goal;
}

// The snapshot with one goal replaced by what `change` makes of it; the very
// snapshot when the goal comes back unchanged.
export function update_goal(snapshot: WorkspaceSnapshot, goal_id: string, change: (goal: Goal) => Goal): WorkspaceSnapshot {
  const goal = find_goal(snapshot, goal_id);
  const next = change(goal);
  if (next === goal) return snapshot;
  return assign(snapshot, { goals: snapshot.goals.map((candidate) => candidate === goal ? next : candidate) });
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
  const first = goal_directories(snapshot, find_goal(snapshot, goal_id));
  const made = first.length > 0 || managed_directory === null ? first : [await managed_directory(goal_id)];
  let list: string[] = [];
  await update((snapshot) => {
    const own = goal_directories(snapshot, find_goal(snapshot, goal_id));
    list = own.length > 0 ? own : made;
    return list.length > 0 ? set_goal_directories(snapshot, goal_id, list) : snapshot;
  });
  return list;
}
