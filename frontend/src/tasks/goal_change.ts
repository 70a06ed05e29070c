// Moving a task, with all its subtasks, to another goal (or to none).

import { assign, map_shared, type TaskRecord, type WorkspaceSnapshot } from "../state";
import { task_is_busy } from "./activity";
import { align_task_directories } from "./directories";
import { refuse_with, TASK_TEXTS } from "./messages";

// The task and every task below it.
export function task_with_descendants(snapshot: WorkspaceSnapshot, id: string): Set<string> {
  const set = new Set([id]);
  let grew = true;
  while (grew) {
    grew = false;
    for (const task of snapshot.tasks) {
      if (task.parentTaskId !== undefined && set.has(task.parentTaskId) && !set.has(task.id)) {
        set.add(task.id);
        grew = true;
      }
    }
  }
  return set;
}

export function change_task_goal(snapshot: WorkspaceSnapshot, id: string, goal_id: string | undefined): WorkspaceSnapshot {
  const task = snapshot.tasks.find((candidate) => candidate.id === id);
  if (task === undefined) refuse_with(TASK_TEXTS.task_missing);
  if (task.parentTaskId !== undefined && task.parentTaskId !== "") refuse_with(TASK_TEXTS.subtask_goal);
  const goal = goal_id === undefined || goal_id === "" ? undefined : goal_id;
  if (goal !== undefined && !snapshot.goals.some((candidate) => candidate.id === goal)) refuse_with(TASK_TEXTS.goal_missing);
  const affected = task_with_descendants(snapshot, id);
  if (snapshot.tasks.some((candidate) => affected.has(candidate.id) && task_is_busy(candidate))) {
    refuse_with(TASK_TEXTS.goal_change_busy);
  }
  const moved = assign(snapshot, {
    tasks: map_shared(snapshot.tasks, (candidate): TaskRecord =>
      affected.has(candidate.id) && candidate.goalId !== goal
        ? assign(candidate, { goalId: goal, stageId: undefined })
        : candidate),
  });
  return assign(moved, {
    tasks: map_shared(moved.tasks, (candidate) =>
      affected.has(candidate.id) && candidate.goalId !== undefined ? align_task_directories(moved, candidate) : candidate),
  });
}
