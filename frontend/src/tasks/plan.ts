// The checks a task's plan passes before it is stored or orchestrated, and
// which of its pending steps may start now.

import { agent_record } from "../runtimes/adapters";
import { assign, type PlanStep, type TaskRecord } from "../state";
import { refuse_with, TASK_TEXTS } from "./messages";
import { Refusal } from "../text/both_texts";

export function validate_plan(task: TaskRecord): void {
  const plan = task.plan ?? [];
  const steps = new Map(plan.map((step) => [step.id, step]));
  if (steps.size !== plan.length) refuse_with(TASK_TEXTS.duplicate_steps);
  const members = new Set(task.members.map((member) => member.id));
  // Depth-first over `dependsOn`, carrying the steps on the current path.
  // A step once walked without meeting a cycle needs no second walk.
  const on_path = new Set<string>();
  const clear = new Set<string>();
  const cycles = (id: string): boolean => {
    if (on_path.has(id)) return true;
    if (clear.has(id)) return false;
    on_path.add(id);
    const found = (steps.get(id)?.dependsOn ?? []).some(cycles);
    on_path.delete(id);
    if (!found) clear.add(id);
    return found;
  };
  for (const step of plan) {
    if (step.title.trim() === "") refuse_with(TASK_TEXTS.step_title_blank);
    // Only a step that may still start needs members the task has: one that
    // ran keeps whom it ran with after they leave the team, or removing a
    // member would hold the rest of the plan back for good. A failed step is
    // checked once it is retried.
    if (step.kind === "agent" && step.status === "pending" && (step.memberIds.length === 0 || step.memberIds.some((id) => !members.has(id)))) {
      const { zh, en } = TASK_TEXTS.step_member_invalid;
      throw new Refusal({ zh: step.title + zh, en: step.title + en });
    }
    if (step.dependsOn.some((id) => !steps.has(id))) refuse_with(TASK_TEXTS.step_dependency_missing);
    if (cycles(step.id)) refuse_with(TASK_TEXTS.step_cycle);
  }
}

export function is_settled_step(step: PlanStep): boolean {
  return step.status === "done" || (step.status === "failed" && step.failurePolicy === "continue");
}

// The steps that failed under "stop following steps": while one is there no
// step is ready, so a plan holding one cannot advance until it is retried.
export function halting_failures(task: TaskRecord): PlanStep[] {
  return (task.plan ?? []).filter((step) => step.status === "failed" && step.failurePolicy === "halt");
}

// A plan whose steps are all confirmed is completed, whether its
// orchestration ran to the end or was stopped (by a person or by a restart)
// while the last steps awaited review. A plan never orchestrated stays so.
// The very task when nothing changes.
export function complete_done_plan(task: TaskRecord): TaskRecord {
  const plan = task.plan ?? [];
  if (task.orchestration !== "running" && task.orchestration !== "stopped") return task;
  if (plan.length === 0 || !plan.every((step) => step.status === "done")) return task;
  return assign(task, { orchestration: "completed" });
}

// None while a halting step has failed. A step waits for its dependencies to
// settle and for its members to finish their turns; a member on a generic
// runtime never holds a step back.
export function ready_plan_steps(task: TaskRecord): PlanStep[] {
  const plan = task.plan ?? [];
  if (halting_failures(task).length > 0) return [];
  const busy = new Set<string>();
  for (const run of task.runs) {
    for (const member of run.members) {
      if (member.status === "running" && !agent_record(member.runtime.adapter).one_process_per_turn) busy.add(member.id);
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
