// Moving a task's plan on once the runs of its running steps have ended.

import { assign, map_shared, type PlanStep, type TaskRecord } from "../state";
import { complete_done_plan, halting_failures } from "./plan";

function has_running_member(task: TaskRecord): boolean {
  return task.runs.some((run) => run.members.some((member) => member.status === "running"));
}

// A running step whose run has ended waits for review when every member
// completed, else it failed. A halting failure stops a running orchestration
// once nothing of the task runs any more; a plan whose steps are all
// confirmed is completed. The very task when nothing moved.
export function settle_plan_steps(task: TaskRecord): TaskRecord {
  if (task.plan === undefined || task.plan.length === 0) return task;
  const plan = map_shared(task.plan, (step): PlanStep => {
    if (step.status !== "running") return step;
    const run = task.runs.find((candidate) => candidate.id === step.runId);
    if (run === undefined || run.members.some((member) => member.status === "running")) return step;
    const done = run.members.every((member) => member.status === "completed");
    return { ...step, status: done ? "review" : "failed" };
  });
  const moved = assign(task, { plan });
  const stops = moved.orchestration === "running" && halting_failures(moved).length > 0 && !has_running_member(moved);
  return complete_done_plan(stops ? assign(moved, { orchestration: "stopped" }) : moved);
}
