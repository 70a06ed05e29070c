// Running a plan by itself: the switch, the step prompt, and the pass the
// root view makes whenever the workspace, the run counter or the saved flag
// changes. A pass starts at most one step, and only on a saved, idle page,
// so that two steps never start at once.

import { with_task, type PlanStep, type TaskRecord, type WorkspaceSnapshot } from "../state";
import { halting_failures, is_settled_step, ready_plan_steps, validate_plan } from "../tasks/plan";
import { refuse_listing } from "../tasks/messages";
import { settle_plan_steps } from "../tasks/settle_plan_steps";
import { check_task_runnable } from "../tasks/results";
import { message_of, reason_of, type RunPorts } from "../runs/ports";
import { PlanStoppedMeanwhile, running_member_count, start_task_run } from "../runs/start_task_run";
import { ORCHESTRATION_TEXTS as T } from "./messages";
import { type Language, pick_text, refuse } from "../text/both_texts";

function set_orchestration(snapshot: WorkspaceSnapshot, task_id: string, state: "stopped" | "completed"): WorkspaceSnapshot {
  return with_task(snapshot, task_id, (task) => (task.orchestration === state ? task : { ...task, orchestration: state }));
}

export function build_step_prompt(task: TaskRecord, step: PlanStep, language: Language): string {
  const plan = task.plan ?? [];
  const results = plan
    .filter((candidate) => step.dependsOn.includes(candidate.id))
    .map((candidate) => `${candidate.title}: ${candidate.output ?? ""}`)
    .join("\n");
  return [
    step.title,
    step.instructions,
    pick_text(T.expected_output, language) + step.expectedOutput,
    pick_text(T.previous_results, language) + results,
  ].join("\n\n");
}

// `for_plan`: the plan's own pass starts it, which a stop of the plan
// meanwhile calls off.
export function start_plan_step(ports: RunPorts, task: TaskRecord, step: PlanStep, for_plan = false) {
  return start_task_run(ports, task.id, build_step_prompt(task, step, ports.language()), "all", step, undefined, for_plan);
}

function check_start(snapshot: WorkspaceSnapshot, task: TaskRecord): TaskRecord {
  check_task_runnable(snapshot, task);
  validate_plan(task);
  const plan = task.plan ?? [];
  if (plan.length === 0) refuse(T.empty_plan.zh, T.empty_plan.en);
  const limit = snapshot.settings.maxParallel ?? 3;
  // Only steps still to start: one that ran before the limit was lowered
  // will not run again.
  if (plan.some((step) => step.kind === "agent" && step.status === "pending" && step.memberIds.length > limit)) {
    refuse(T.step_too_wide.zh, T.step_too_wide.en);
  }
  // A step failed under "stop following steps" holds every other step back,
  // so the plan would run with nothing it could ever start.
  const halted = halting_failures(task);
  if (halted.length > 0) refuse_listing(T.retry_failed_first, halted.map((step) => step.title));
  return { ...task, orchestration: "running" };
}

export async function toggle_orchestration(ports: RunPorts, task_id: string, start: boolean): Promise<void> {
  if (start) {
    if (!ports.desktop) refuse(T.not_desktop.zh, T.not_desktop.en);
    await ports.ensure_task_ready(task_id);
    await ports.update_with_revert((snapshot) => with_task(snapshot, task_id, (task) => check_start(snapshot, task)));
    return;
  }
  const runs: string[] = [];
  const saving = ports.update((snapshot) => with_task(snapshot, task_id, (task) => {
    for (const run of task.runs) {
      if (!run.members.some((member) => member.status === "running")) continue;
      runs.push(run.id);
      ports.controls.canceled.add(run.id);
    }
    return task.orchestration === "stopped" ? task : { ...task, orchestration: "stopped" };
  }));
  const outcomes = await Promise.allSettled([saving, ...runs.map((run_id) => ports.stop_run(run_id, null))]);
  const reasons = outcomes.flatMap((outcome) => (outcome.status === "rejected" ? [reason_of(outcome.reason)] : []));
  if (reasons.length > 0) throw new Error(reasons.join("；"));
}

// One pass; resolves once its one completion or start has settled.
export async function advance_orchestration(ports: RunPorts): Promise<void> {
  const snapshot = ports.snapshot();
  if (snapshot === null || !ports.desktop || ports.controls.starting || ports.controls.reverting() > 0 || !ports.saved()) return;
  const limit = snapshot.settings.maxParallel ?? 3;
  const running = running_member_count(snapshot);
  for (const task of snapshot.tasks) {
    if (task.orchestration !== "running" || task.historyPending === true) continue;
    // A plan that a halting failure holds with nothing left running stops
    // now rather than waiting for an event that will not come.
    if (settle_plan_steps(task).orchestration === "stopped") {
      await ports.update((current) => with_task(current, task.id, settle_plan_steps)).catch(() => undefined);
      return;
    }
    const plan = task.plan ?? [];
    if (plan.length > 0 && plan.every(is_settled_step)) {
      await ports.update((current) => set_orchestration(current, task.id, "completed")).catch(() => undefined);
      return;
    }
    const step = ready_plan_steps(task).find((candidate) => candidate.kind === "agent" && candidate.memberIds.length + running <= limit);
    if (step === undefined) continue;
    try {
      await start_plan_step(ports, task, step, true);
    } catch (error) {
      // Stopped by the person while the start waited: as they asked.
      if (error instanceof PlanStoppedMeanwhile) return;
      ports.notice(message_of(error, ports.language()));
      await ports.update((current) => set_orchestration(current, task.id, "stopped")).catch(() => undefined);
    }
    return;
  }
}
