// Which pending steps of a plan may start now.

import type { PlanStep, TaskRecord } from "../state";

export function is_settled_step(step: PlanStep): boolean {
  return step.status === "done" || (step.status === "failed" && step.failurePolicy === "continue");
}

// None while a halting step has failed. A step waits for its dependencies to
// settle and for its members to finish their turns; a member on a generic
// runtime never holds a step back.
export function ready_plan_steps(task: TaskRecord): PlanStep[] {
  const plan = task.plan ?? [];
  if (plan.some((step) => step.status === "failed" && step.failurePolicy === "halt")) return [];
  const busy = new Set<string>();
  for (const run of task.runs) {
    for (const member of run.members) {
      if (member.status === "running" && member.runtime.adapter !== "generic") busy.add(member.id);
    }
  }
  const steps = new Map(plan.map((step) => [step.id, step]));
  return plan.filter((step) =>
    step.status === "pending"
    && (step.kind === "human" || !step.memberIds.some((id) => busy.has(id)))
    && step.dependsOn.every((id) => {
      const dependency = steps.get(id);
      return dependency !== undefined && is_settled_step(dependency);
    }));
}
