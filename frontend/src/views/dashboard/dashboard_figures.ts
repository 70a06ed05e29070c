import { tasks_by_goal, task_last_activity, type GoalDashboard } from "../../goals";
import type { Goal, TaskRecord } from "../../state";
import { task_has_running_member } from "../../tasks/activity";
// What the dashboard shows beyond the goal rules' figures.

// The goal's task to look at first: a running one, else the latest active.
export function most_relevant_task(goal: Goal, tasks: readonly TaskRecord[]): TaskRecord | undefined {
  let best: TaskRecord | undefined;
  let best_rank = [-1, -1];
  for (const task of tasks_by_goal(tasks).get(goal.id) ?? []) {
    const rank = [task_has_running_member(task) ? 1 : 0, task_last_activity(task)];
    if (rank[0] > best_rank[0] || (rank[0] === best_rank[0] && rank[1] > best_rank[1])) {
      best = task;
      best_rank = rank;
    }
  }
  return best;
}

export const ACTIVE_GOAL_CARDS = 4;

// Active goals that have criteria: the count behind the average verification.
export function goals_with_criteria(figures: GoalDashboard): number {
  return figures.activeGoals.filter((goal) => goal.criteria.length > 0).length;
}
