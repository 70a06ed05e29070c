import { useState, type ReactNode } from "react";
import { use_language } from "../../i18n/LanguageProvider";
import type { AgentProfile, TaskMember, TaskRecord, WorkspaceSettings } from "../../state";
import { task_has_running_member } from "../../tasks/activity";
import { add_profile_member, add_profile_member_block, apply_member_profile, save_member_as_profile } from "../../tasks/profile_members";
import type { BothTexts } from "../../text/both_texts";
import { Button, Dialog, DialogActions, Field, Select, TextInput } from "../ui";
import { MEMBER_PROFILE_TEXTS as T } from "./member_profile_texts";
import { use_task_ports } from "./task_ports";
import type { TaskAction } from "./use_task_action";

const NAME_LIMIT = 80;

// "Applied v3, preserving task overrides; effective next run."
export function applied_notice(version: number, running: boolean): BothTexts {
  const text = (language: "zh" | "en") =>
    T.applied[language] + String(version) + T.preserving[language] + (running ? T.next_run[language] : "") + T.full_stop[language];
  return { zh: text("zh"), en: text("en") };
}

interface Props {
  readonly task: TaskRecord;
  readonly member: TaskMember;
  readonly profiles: readonly AgentProfile[];
  readonly action: TaskAction;
  // Further actions at the end of the row.
  readonly children?: ReactNode;
}

// The chosen member's link to its profile: the profile and version it came
// from (opening the profile), taking over a newer version, or saving a
// temporary member as a new profile.
export function MemberProfileActions({ task, member, profiles, action, children }: Props) {
  const { pick_text: pick, language } = use_language();
  const ports = use_task_ports();
  const [saving, set_saving] = useState(false);
  const profile = member.agentProfileId === undefined ? undefined : profiles.find((each) => each.id === member.agentProfileId);
  const newer = profile !== undefined && profile.version > (member.agentProfileVersion ?? 0) ? profile.version : null;
  const apply = () => void action.run(async () => {
    await ports.update((snapshot) => apply_member_profile(snapshot, task.id, member.id));
    const running = task_has_running_member(ports.snapshot()?.tasks.find((each) => each.id === task.id) ?? task);
    ports.notice(pick(applied_notice(newer ?? 0, running)));
  });
  return (
    <div className="member-profile">
      {member.agentProfileId === undefined ? (
        <span className="member-profile-link" data-linked="false">{pick(T.temporary)}</span>
      ) : (
        <Button variant="ghost" size="sm" className="member-profile-link" title={pick(T.open_profile)} disabled={profile === undefined}
          onClick={() => profile !== undefined && ports.open_agent(profile.id)}>
          {(profile?.name ?? member.name) + T.version_mark.en + String(member.agentProfileVersion ?? "—")}
        </Button>
      )}
      {newer !== null && (
        <Button size="sm" className="member-profile-apply" disabled={action.busy} onClick={apply}>
          {pick(T.apply) + " v" + String(newer)}
        </Button>
      )}
      <Button size="sm" className="member-save-agent" disabled={action.busy} onClick={() => set_saving(true)}>{pick(T.save_as_agent)}</Button>
      {children}
      {saving && (
        <NameDialog initial={member.name} onClose={() => set_saving(false)} onSave={(name) => void action.run(async () => {
          await ports.update((snapshot) => save_member_as_profile(snapshot, task.id, member.id, name, language));
          set_saving(false);
          ports.notice(pick(T.saved_as_agent));
        })} />
      )}
    </div>
  );
}

function NameDialog({ initial, onSave, onClose }: { initial: string; onSave: (name: string) => void; onClose: () => void }) {
  const { pick_text: pick } = use_language();
  const [name, set_name] = useState(initial.slice(0, NAME_LIMIT));
  return (
    <Dialog title={pick(T.save_member_title)} className="save-agent-dialog" onClose={onClose}>
      <form className="dialog-form" onSubmit={(event) => {
        event.preventDefault();
        onSave(name);
      }}>
        <Field label={pick(T.name)}>
          <TextInput name="name" maxLength={NAME_LIMIT} value={name} onChange={(event) => set_name(event.target.value)} />
        </Field>
        <DialogActions>
          <Button onClick={onClose}>{pick(T.cancel)}</Button>
          <Button type="submit" variant="primary" disabled={name.trim() === ""}>{pick(T.save)}</Button>
        </DialogActions>
      </form>
    </Dialog>
  );
}

// "Add existing Agent": a member made from an enabled profile, while the
// team has room and no member runs.
interface AddProps {
  readonly task: TaskRecord;
  readonly settings: WorkspaceSettings;
  readonly profiles: readonly AgentProfile[];
  readonly action: TaskAction;
  readonly size?: "sm" | "md";
}

export function AddExistingAgent({ task, settings, profiles, action, size }: AddProps) {
  const { pick_text: pick } = use_language();
  const ports = use_task_ports();
  const enabled = profiles.filter((profile) => profile.enabled);
  const [open, set_open] = useState(false);
  const [chosen, set_chosen] = useState("");
  const block = add_profile_member_block(task, settings) ?? (enabled.length === 0 ? T.no_enabled_profile : undefined);
  const add = () => void action.run(async () => {
    set_open(false);
    await ports.update((current) => add_profile_member(current, task.id, chosen !== "" ? chosen : enabled[0]?.id ?? ""));
    ports.notice(pick(T.member_added));
  });
  return (
    <>
      <Button size={size} className="add-existing-agent" disabled={block !== undefined || action.busy} title={block === undefined ? undefined : pick(block)}
        onClick={() => {
          set_chosen(enabled[0]?.id ?? "");
          set_open(true);
        }}>
        {pick(T.add_existing)}
      </Button>
      {open && (
        <Dialog title={pick(T.add_existing)} className="add-agent-dialog" onClose={() => set_open(false)}>
          <form className="dialog-form" onSubmit={(event) => {
            event.preventDefault();
            add();
          }}>
            <Field label={pick(T.agent)}>
              <Select name="profile" value={chosen} onChange={(event) => set_chosen(event.target.value)}>
                {enabled.map((profile) => (
                  <option key={profile.id} value={profile.id}>{`${profile.name} · ${profile.role} · v${profile.version}`}</option>
                ))}
              </Select>
            </Field>
            <DialogActions>
              <Button onClick={() => set_open(false)}>{pick(T.cancel)}</Button>
              <Button type="submit" variant="primary">{pick(T.add)}</Button>
            </DialogActions>
          </form>
        </Dialog>
      )}
    </>
  );
}
