import { useState } from "react";
import { use_language } from "../../i18n/LanguageProvider";
import type { AgentProfile, TaskRecord, WorkspaceSettings } from "../../state";
import { task_has_running_member } from "../../tasks/activity";
import { add_member_block, add_task_member, member_limit_text, MEMBER_TEXTS, remove_task_member } from "../../tasks/members";
import { Button, CloseIcon, Dialog, DialogActions, Field, IconButton, Select, TextInput } from "../ui";
import { InlineError } from "./InlineError";
import { MemberControls } from "./MemberControls";
import { AddExistingAgent, MemberProfileActions } from "./MemberProfileActions";
import { task_transform } from "./task_transform";
import { use_task_ports } from "./task_ports";
import { TASK_VIEW_TEXTS as T } from "./task_texts";
import { use_task_action } from "./use_task_action";

function AddMemberDialog({ task, settings, onClose }: { task: TaskRecord; settings: WorkspaceSettings; onClose: () => void }) {
  const { pick_text: pick, language } = use_language();
  const ports = use_task_ports();
  const action = use_task_action();
  const enabled = settings.runtimes.filter((runtime) => runtime.enabled);
  const [role, set_role] = useState("");
  const [runtime_id, set_runtime_id] = useState(enabled[0]?.id ?? "");
  const add = () => void action.run(async () => {
    await ports.update(task_transform(task.id, (current) => add_task_member(current, settings, { role, runtimeId: runtime_id }, language)));
    onClose();
  });
  return (
    <Dialog title={pick(T.add_agent_member)} className="add-member-dialog" onClose={onClose}>
      <form
        className="dialog-form"
        onSubmit={(event) => {
          event.preventDefault();
          add();
        }}
      >
        <Field label={pick(T.role)}>
          <TextInput name="role" value={role} placeholder={pick(MEMBER_TEXTS.collaborator_role)} onChange={(event) => set_role(event.target.value)} />
        </Field>
        <Field label={pick(T.runtime)}>
          <Select name="runtime" value={runtime_id} onChange={(event) => set_runtime_id(event.target.value)}>
            {enabled.map((runtime) => <option key={runtime.id} value={runtime.id}>{runtime.name}</option>)}
          </Select>
        </Field>
        <InlineError text={action.error} onDismiss={action.dismiss} />
        <DialogActions>
          <Button onClick={onClose}>{pick(T.cancel)}</Button>
          <Button type="submit" variant="primary" disabled={action.busy}>{pick(T.add_member)}</Button>
        </DialogActions>
      </form>
    </Dialog>
  );
}

// The task's members: their count, "Add member" within the parallel limit,
// and removing any but the first, never while a member runs.
interface EditorProps {
  readonly task: TaskRecord;
  readonly settings: WorkspaceSettings;
  readonly profiles?: readonly AgentProfile[];
}

export function MemberEditor({ task, settings, profiles = [] }: EditorProps) {
  const { pick_text: pick } = use_language();
  const ports = use_task_ports();
  const action = use_task_action();
  const [adding, set_adding] = useState(false);
  const [chosen_id, set_chosen_id] = useState<string | null>(null);
  const chosen = task.members.find((member) => member.id === chosen_id) ?? task.members[0];
  const running = task_has_running_member(task);
  const block = add_member_block(task, settings);
  const solo = task.members.length <= 1 && task.mode !== "team";
  const add_existing = <AddExistingAgent task={task} settings={settings} profiles={profiles} action={action} size={solo ? "sm" : "md"} />;
  // A lone member's row carries "Add existing Agent"; a team has it beside "Add member".
  // The runtime, model and effort come first: in a short window they are what
  // stays in sight, and the profile actions follow them.
  const controls = chosen === undefined ? (solo ? add_existing : null) : (
    <MemberControls task={task} member={chosen} settings={settings} action={action}>
      <MemberProfileActions task={task} member={chosen} profiles={profiles} action={action}>{solo && add_existing}</MemberProfileActions>
    </MemberControls>
  );
  if (solo) {
    return <div className="member-editor">{controls}<InlineError text={action.error} onDismiss={action.dismiss} /></div>;
  }
  return (
    <div className="member-editor">
      <Select
        className="member-selector"
        aria-label={pick(T.members)}
        value={chosen?.id ?? ""}
        onChange={(event) => set_chosen_id(event.target.value)}
      >
        {task.members.map((member) => (
          <option key={member.id} value={member.id}>
            {`${member.role} · ${settings.runtimes.find((runtime) => runtime.id === member.runtimeId)?.name ?? member.name}`}
          </option>
        ))}
      </Select>
      <span className="member-count">{String(task.members.length) + pick(T.members_configured)}</span>
      <Button
        className="add-member"
        disabled={block !== undefined}
        title={pick(block ?? member_limit_text(settings))}
        onClick={() => set_adding(true)}
      >
        {pick(T.add_member)}
      </Button>
      {add_existing}
      {/* The chosen member's controls right under its selector: in a short
          window they stay in sight, and the list of members follows. */}
      {controls}
      <ul className="member-rows">
        {task.members.map((member, index) => (
          <li key={member.id}>
            <span className="member-row-name">{`${member.role} · ${member.name}`}</span>
            <IconButton
              size="sm"
              label={pick(T.remove_member) + member.role}
              icon={<CloseIcon size={14} aria-hidden="true" />}
              disabled={running || index === 0 || action.busy}
              onClick={() => void action.run(() => ports.update(task_transform(task.id, (current) => remove_task_member(current, member.id))))}
            />
          </li>
        ))}
      </ul>
      <InlineError text={action.error} onDismiss={action.dismiss} />
      {adding && <AddMemberDialog task={task} settings={settings} onClose={() => set_adding(false)} />}
    </div>
  );
}
