// Goals inside the workspace: one goal found, or changed by an operation.

import { assign, type Goal, type WorkspaceSnapshot } from "../state";
import { GOAL_TEXTS } from "./messages";
import { refuse_goal } from "./operation";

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
