import { useState, type ReactNode } from "react";
import { use_language } from "../../i18n/LanguageProvider";
import { effort_options, linked_model, runtime_models } from "../../runtimes/efforts";
import type { RuntimeConfig, TaskMember, TaskRecord, WorkspaceSettings } from "../../state";
import { task_has_running_member } from "../../tasks/activity";
import { set_member_effort, set_member_model, switch_member_runtime } from "../../tasks/members";
import { ReasoningEffortSelector } from "../runtimes/ReasoningEffortSelector";
import { Button, Dialog, DialogActions, Field, Select } from "../ui";
import { MemberNotes } from "./MemberNotes";
import { MemberRuntimeSelect } from "./MemberRuntimeSelect";
import { task_transform } from "./task_transform";
import { use_task_ports } from "./task_ports";
import { TASK_VIEW_TEXTS as T } from "./task_texts";
import type { TaskAction } from "./use_task_action";

interface Props {
  readonly task: TaskRecord;
  readonly member: TaskMember;
  readonly settings: WorkspaceSettings;
  readonly action: TaskAction;
  // The member's profile actions, beside the permissions after its choices.
  readonly children?: ReactNode;
}

// One member's runtime, model and reasoning effort; another runtime is confirmed first.
export function MemberControls({ task, member, settings, action, children }: Props) {
  const { pick_text: pick } = use_language();
  const ports = use_task_ports();
  const [switching, set_switching] = useState<RuntimeConfig | null>(null);
  const running = task_has_running_member(task);
  const runtime = settings.runtimes.find((candidate) => candidate.id === member.runtimeId);
  const models = runtime_models(runtime, settings.models);
  const model = runtime === undefined ? undefined : linked_model(runtime, settings.models, member.modelId);
  const change = (edit: (current: TaskRecord) => TaskRecord) => void action.apply(() => ports.update(task_transform(task.id, edit)));
  return (
    <div className="member-controls">
      <MemberRuntimeSelect member={member} runtimes={settings.runtimes} onChoose={set_switching} />
      <Field label={pick(T.model)} className="member-model">
        <Select value={member.modelId} onChange={(event) => change((current) => set_member_model(current, member.id, event.target.value))}>
          <option value="">{pick(T.runtime_default_model)}</option>
          {models.map((each) => <option key={each.id} value={each.modelId}>{each.name}</option>)}
          {member.modelId !== "" && !models.some((each) => each.modelId === member.modelId) && (
            <option value={member.modelId}>{member.modelId + " · " + pick(T.existing_configuration)}</option>
          )}
        </Select>
      </Field>
      <Field label={pick(T.reasoning_effort)} className="member-effort">
        <ReasoningEffortSelector
          label={pick(T.reasoning_effort)}
          value={member.reasoningEffort}
          options={effort_options(runtime, model)}
          modelDefault
          defaultEffort={model?.reasoningEffort ?? "inherit"}
          onChange={(effort) => change((current) => set_member_effort(current, member.id, effort))}
        />
      </Field>
      <Button variant="ghost" size="sm" className="member-permissions" onClick={() => ports.open_settings()}>{pick(T.runtime_permissions)}</Button>
      {children}
      <MemberNotes task={task} member={member} settings={settings} />
      {switching !== null && (
        <Dialog title={pick(T.switch_runtime)} description={pick(T.switch_runtime_body)} onClose={() => set_switching(null)}>
          <p>{`${task.title} · ${member.role} · ${runtime?.name ?? member.runtimeId} → ${switching.name}`}</p>
          <p>{pick(running ? T.switch_while_running : T.switch_default_model)}</p>
          <DialogActions>
            <Button onClick={() => set_switching(null)}>{pick(T.cancel)}</Button>
            <Button
              variant="primary"
              onClick={() => {
                const target = switching;
                set_switching(null);
                change((current) => switch_member_runtime(current, member.id, target));
              }}
            >
              {pick(T.switch_runtime)}
            </Button>
          </DialogActions>
        </Dialog>
      )}
    </div>
  );
}
