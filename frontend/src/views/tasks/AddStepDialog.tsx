import { useState } from "react";
import { use_language } from "../../i18n/LanguageProvider";
import type { FailurePolicy, PlanStepKind, TaskRecord } from "../../state";
import { add_plan_step } from "../../tasks/plan_edits";
import { Button, Dialog, DialogActions, Field, Select, Textarea, TextInput } from "../ui";
import { InlineError } from "./InlineError";
import { task_transform } from "./task_transform";
import { use_task_ports } from "./task_ports";
import { TASK_VIEW_TEXTS as T } from "./task_texts";
import { use_task_action } from "./use_task_action";

const toggled = (list: readonly string[], id: string, on: boolean) => (on ? [...list, id] : list.filter((each) => each !== id));

export function AddStepDialog({ task, onClose }: { task: TaskRecord; onClose: () => void }) {
  const { pick_text: pick } = use_language();
  const ports = use_task_ports();
  const action = use_task_action();
  const [title, set_title] = useState("");
  const [instructions, set_instructions] = useState("");
  const [kind, set_kind] = useState<PlanStepKind>("agent");
  const [member_ids, set_member_ids] = useState<readonly string[]>(task.members.slice(0, 1).map((member) => member.id));
  const [depends_on, set_depends_on] = useState<readonly string[]>([]);
  const [expected, set_expected] = useState("");
  const [policy, set_policy] = useState<FailurePolicy>("halt");

  const add = () => void action.run(async () => {
    await ports.update_with_revert(task_transform(task.id, (current) => add_plan_step(current, {
      title, instructions, kind, memberIds: member_ids, dependsOn: depends_on, expectedOutput: expected, failurePolicy: policy,
    })));
    onClose();
  });

  return (
    <Dialog title={pick(T.add_run_step)} description={pick(T.add_step_intro)} className="add-step-dialog" onClose={onClose}>
      <form
        className="dialog-form"
        onSubmit={(event) => {
          event.preventDefault();
          if (title.trim() !== "") add();
        }}
      >
        <Field label={pick(T.step_name)}>
          <TextInput name="title" value={title} onChange={(event) => set_title(event.target.value)} />
        </Field>
        <Field label={pick(T.instructions)}>
          <Textarea name="instructions" value={instructions} onChange={(event) => set_instructions(event.target.value)} />
        </Field>
        <Field label={pick(T.step_type)}>
          <Select name="kind" value={kind} onChange={(event) => set_kind(event.target.value as PlanStepKind)}>
            <option value="agent">{pick(T.agent_run)}</option>
            <option value="human">{pick(T.human_review)}</option>
          </Select>
        </Field>
        {kind === "agent" && (
          <fieldset className="step-members">
            <legend>{pick(T.members)}</legend>
            {task.members.map((member) => (
              <label key={member.id}>
                <input type="checkbox" checked={member_ids.includes(member.id)} onChange={(event) => set_member_ids(toggled(member_ids, member.id, event.target.checked))} />
                <span>{`${member.role} · ${member.name}`}</span>
              </label>
            ))}
          </fieldset>
        )}
        <Field label={pick(T.expected_output)}>
          <Textarea name="expected" value={expected} onChange={(event) => set_expected(event.target.value)} />
        </Field>
        {(task.plan ?? []).length > 0 && (
          <fieldset className="step-dependencies">
            <legend>{pick(T.dependencies)}</legend>
            {(task.plan ?? []).map((step) => (
              <label key={step.id}>
                <input type="checkbox" checked={depends_on.includes(step.id)} onChange={(event) => set_depends_on(toggled(depends_on, step.id, event.target.checked))} />
                <span>{step.title}</span>
              </label>
            ))}
          </fieldset>
        )}
        <Field label={pick(T.failure_policy)}>
          <Select name="policy" value={policy} onChange={(event) => set_policy(event.target.value as FailurePolicy)}>
            <option value="halt">{pick(T.halt_policy)}</option>
            <option value="continue">{pick(T.continue_policy)}</option>
          </Select>
        </Field>
        <InlineError text={action.error} onDismiss={action.dismiss} />
        <DialogActions>
          <Button onClick={onClose}>{pick(T.cancel)}</Button>
          <Button type="submit" variant="primary" disabled={title.trim() === "" || action.busy}>{pick(T.add_step)}</Button>
        </DialogActions>
      </form>
    </Dialog>
  );
}
