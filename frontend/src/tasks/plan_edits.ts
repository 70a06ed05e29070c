// A person's changes to a task's plan: adding, confirming, retrying and
// deleting steps. Each returns the changed task or refuses before anything
// changes; the plan panel passes them to `update_with_revert`.

import { assign, type FailurePolicy, type PlanStep, type PlanStepKind, type TaskRecord } from "../state";
import { new_id } from "../state/ids";
import { task_has_running_member } from "./activity";
import { refuse_with, TASK_TEXTS } from "./messages";
import { complete_done_plan, is_settled_step, validate_plan } from "./plan";

export interface NewStepInput {
  readonly title: string;
  readonly instructions: string;
  readonly kind: PlanStepKind;
  readonly memberIds: readonly string[];
  readonly dependsOn: readonly string[];
  readonly expectedOutput: string;
  readonly failurePolicy: FailurePolicy;
}

// The plan stays as it is while a member runs or the plan itself runs.
export function plan_is_locked(task: TaskRecord): boolean {
  return task_has_running_member(task) || task.orchestration === "running";
}

function with_step(task: TaskRecord, step_id: string, change: (step: PlanStep) => PlanStep): TaskRecord {
  const plan = task.plan ?? [];
  const at = plan.findIndex((step) => step.id === step_id);
  if (at < 0) return task;
  const changed = change(plan[at]);
  if (changed === plan[at]) return task;
  return assign(task, { plan: plan.map((step, index) => (index === at ? changed : step)) });
}

export function add_plan_step(task: TaskRecord, input: NewStepInput): TaskRecord {
  if (plan_is_locked(task)) refuse_with(TASK_TEXTS.plan_locked);
  const step: PlanStep = {
    id: new_id(),
    title: input.title.trim(),
    instructions: input.instructions,
    kind: input.kind,
    memberIds: input.kind === "human" ? [] : [...input.memberIds],
    dependsOn: [...input.dependsOn],
    expectedOutput: input.expectedOutput,
    failurePolicy: input.failurePolicy,
    status: "pending",
  };
  const next = assign(task, { plan: [...(task.plan ?? []), step] });
  validate_plan(next);
  return next;
}

// Typing in a step's output field stores it at once.
export function set_step_output(task: TaskRecord, step_id: string, output: string): TaskRecord {
  return with_step(task, step_id, (step) => (step.output === output ? step : { ...step, output }));
}

// A step waiting for review, or a pending human step, with an output and
// every dependency settled.
export function can_confirm_step(task: TaskRecord, step: PlanStep): boolean {
  const confirmable = step.status === "review" || (step.status === "pending" && step.kind === "human");
  if (!confirmable || (step.output ?? "").trim() === "") return false;
  const plan = task.plan ?? [];
  return step.dependsOn.every((id) => {
    const dependency = plan.find((candidate) => candidate.id === id);
    return dependency !== undefined && is_settled_step(dependency);
  });
}

// Confirming the last step completes the plan, even when its orchestration
// was stopped meanwhile.
export function confirm_plan_step(task: TaskRecord, step_id: string): TaskRecord {
  return complete_done_plan(with_step(task, step_id, (step) => (can_confirm_step(task, step) ? { ...step, status: "done" } : step)));
}

// A failed step goes back to pending without its run.
export function retry_plan_step(task: TaskRecord, step_id: string): TaskRecord {
  if (task_has_running_member(task)) refuse_with(TASK_TEXTS.stop_first);
  return with_step(task, step_id, (step) => {
    if (step.status !== "failed") return step;
    const rest: Omit<PlanStep, "runId"> & { runId?: string } = { ...step, status: "pending" };
    delete rest.runId;
    return rest;
  });
}

export function delete_plan_step(task: TaskRecord, step_id: string): TaskRecord {
  if (plan_is_locked(task)) refuse_with(TASK_TEXTS.plan_locked);
  const plan = task.plan ?? [];
  if (plan.some((step) => step.dependsOn.includes(step_id))) refuse_with(TASK_TEXTS.step_dependents);
  const kept = plan.filter((step) => step.id !== step_id || step.status !== "pending");
  return kept.length === plan.length ? task : complete_done_plan(assign(task, { plan: kept }));
}
