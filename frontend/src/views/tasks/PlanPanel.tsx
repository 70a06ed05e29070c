import { useState } from "react";
import { use_language } from "../../i18n/LanguageProvider";
import type { PlanStep, TaskRecord } from "../../state";
import { task_has_running_member } from "../../tasks/activity";
import { ready_plan_steps } from "../../tasks/plan";
import {
  can_confirm_step, confirm_plan_step, delete_plan_step, plan_is_locked, retry_plan_step, set_step_output,
} from "../../tasks/plan_edits";
import { Button, CloseIcon, IconButton, TextInput } from "../ui";
import { AddStepDialog } from "./AddStepDialog";
import { task_transform } from "./task_transform";
import { use_task_ports } from "./task_ports";
import { STEP_STATUS_LABELS, TASK_VIEW_TEXTS as T } from "./task_texts";
import type { TaskAction } from "./use_task_action";

// The run operations the plan needs; absent where nothing runs (the browser preview, tests of the plan alone).
export interface PlanRunning {
  toggle(start: boolean): Promise<void>;
  run_step(step: PlanStep): Promise<void>;
  // The plan ran when the app last closed and loading stopped it; said once,
  // until dismissed or the plan is started again.
  readonly stopped_on_load?: boolean;
  forget_stopped_on_load?(): void;
}

interface Props {
  readonly task: TaskRecord;
  readonly action: TaskAction;
  readonly running?: PlanRunning;
}

const two_digits = (position: number) => String(position).padStart(2, "0");

export function PlanPanel({ task, action, running }: Props) {
  const { pick_text: pick } = use_language();
  const ports = use_task_ports();
  const [adding, set_adding] = useState(false);
  const plan = task.plan ?? [];
  const member_runs = task_has_running_member(task);
  const orchestrating = task.orchestration === "running";
  const ready = new Set(ready_plan_steps(task).map((step) => step.id));
  const change = (edit: (each: TaskRecord) => TaskRecord) => action.run(() => ports.update_with_revert(task_transform(task.id, edit)));
  // Typing stores at once, outside the one-action rule.
  const type_output = (step: PlanStep, output: string) =>
    void ports.update(task_transform(task.id, (each) => set_step_output(each, step.id, output))).catch(() => undefined);
  const member_name = (id: string) => task.members.find((member) => member.id === id)?.name ?? pick(T.missing_member);
  const step_title = (id: string) => plan.find((step) => step.id === id)?.title ?? id;

  return (
    <div className="plan-panel">
      <div className="plan-header">
        <span>{String(plan.length) + pick(T.steps_ready)}</span>
        <Button className="add-step" disabled={member_runs || orchestrating} onClick={() => set_adding(true)}>{pick(T.add_step_button)}</Button>
        {orchestrating ? (
          <Button variant="danger" className="stop-plan" disabled={running === undefined || action.busy} onClick={() => void action.run(() => running!.toggle(false))}>
            {pick(T.stop_plan)}
          </Button>
        ) : (
          <Button
            variant="primary"
            className="start-plan"
            disabled={running === undefined || action.busy || member_runs || !plan.some((step) => step.status === "pending")}
            onClick={() => void action.run(async () => {
              await running!.toggle(true);
              running!.forget_stopped_on_load?.();
            })}
          >
            {pick(T.start_plan)}
          </Button>
        )}
      </div>
      {running?.stopped_on_load === true && task.orchestration === "stopped" && (
        <div className="plan-stopped-on-load" role="status">
          <span>{pick(T.plan_stopped_on_load)}</span>
          <Button size="sm" variant="ghost" onClick={() => running.forget_stopped_on_load?.()}>{pick(T.dismiss)}</Button>
        </div>
      )}
      <p className="plan-note">{pick(T.plan_note)}</p>
      <ol className="plan-steps">
        {plan.map((step, index) => {
          const confirmable = step.status === "review" || (step.status === "pending" && step.kind === "human");
          return (
            <li key={step.id} className="plan-step" data-status={step.status}>
              <span className="step-position">{two_digits(index + 1)}</span>
              <strong className="step-title">{step.title}</strong>
              <span className="step-status">{pick(STEP_STATUS_LABELS[step.status])}</span>
              {step.instructions !== "" && <p className="step-instructions">{step.instructions}</p>}
              <p className="step-members">{step.kind === "human" ? pick(T.human_step) : step.memberIds.map(member_name).join("、")}</p>
              <p className="step-waiting">
                {pick(T.waiting_for) + pick(T.colon) + (step.dependsOn.length === 0 ? pick(T.no_dependencies) : step.dependsOn.map(step_title).join("、"))}
              </p>
              <p className="step-policy">{pick(T.on_failure) + pick(T.colon) + pick(step.failurePolicy === "halt" ? T.stop_following : T.continue_following)}</p>
              {step.expectedOutput !== "" && <p className="step-expected">{pick(T.expected_result) + pick(T.colon) + step.expectedOutput}</p>}
              {step.status === "pending" && step.kind === "agent" && (
                <Button
                  size="sm"
                  className="run-step"
                  disabled={running === undefined || member_runs || action.busy || !ready.has(step.id)}
                  onClick={() => void action.run(() => running!.run_step(step))}
                >
                  {pick(T.run_step)}
                </Button>
              )}
              {confirmable && (
                <span className="step-confirm">
                  <TextInput aria-label={pick(T.step_output)} value={step.output ?? ""} onChange={(event) => type_output(step, event.target.value)} />
                  <Button size="sm" disabled={!can_confirm_step(task, step) || action.busy} onClick={() => void change((each) => confirm_plan_step(each, step.id))}>
                    {pick(T.confirm)}
                  </Button>
                </span>
              )}
              {step.status === "failed" && (
                <Button size="sm" className="retry-step" disabled={member_runs || action.busy} onClick={() => void change((each) => retry_plan_step(each, step.id))}>
                  {pick(T.retry_step)}
                </Button>
              )}
              {step.status === "pending" && !plan_is_locked(task) && (
                <IconButton size="sm" className="delete-step" label={pick(T.delete_step)} icon={<CloseIcon size={14} aria-hidden="true" />}
                  disabled={action.busy} onClick={() => void change((each) => delete_plan_step(each, step.id))} />
              )}
            </li>
          );
        })}
      </ol>
      {adding && <AddStepDialog task={task} onClose={() => set_adding(false)} />}
    </div>
  );
}
