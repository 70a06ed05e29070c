// The sidebar's figures: the counts beside its entries and the recent tasks.
import type { TaskRecord, WorkspaceSnapshot } from "../state";
import { listed_tasks } from "./task_list";

const RECENT_TASKS = 12;

export function has_running_member(task: TaskRecord): boolean {
  return task.runs.some((run) => run.members.some((member) => member.status === "running"));
}

// Real tasks: neither the demo nor a goal's assistant conversation.
export function is_real_task(task: TaskRecord): boolean {
  return task.demo !== true && task.kind !== "goal_assistant";
}

// Per task by identity: a live event makes a new record only for its own task.
const running_of_task = new WeakMap<TaskRecord, number>();

function running_in_task(task: TaskRecord): number {
  let count = running_of_task.get(task);
  if (count === undefined) {
    count = 0;
    for (const run of task.runs) {
      for (const member of run.members) if (member.status === "running") count += 1;
    }
    running_of_task.set(task, count);
  }
  return count;
}

export function running_member_count(tasks: readonly TaskRecord[]): number {
  let count = 0;
  for (const task of tasks) count += running_in_task(task);
  return count;
}

export interface WorkspaceCounts {
  readonly goals: number;
  readonly agents: number;
  readonly tasks: number;
  readonly running: number;
}

export function workspace_counts(snapshot: WorkspaceSnapshot): WorkspaceCounts {
  return {
    goals: snapshot.goals.length,
    agents: snapshot.agents.length,
    tasks: snapshot.tasks.filter(is_real_task).length,
    running: running_member_count(snapshot.tasks),
  };
}

export function recent_tasks(tasks: readonly TaskRecord[]): TaskRecord[] {
  return listed_tasks(tasks).slice(0, RECENT_TASKS);
}
