import { useState } from "react";
import { AGENT_TEXTS, create_agent_profile, new_profile_runtime } from "../../agents";
import { use_language } from "../../i18n/LanguageProvider";
import type { AgentProfile, WorkspaceSettings } from "../../state";
import { Button, Dialog, DialogActions, Field, Select, Textarea, TextInput } from "../ui";
import { AGENTS_TEXTS as T } from "./agents_texts";

const NAME_LIMIT = 80;

interface Props {
  readonly settings: WorkspaceSettings;
  // Stores the new profile; a refusal is shown in the dialog.
  readonly onCreate: (profile: AgentProfile) => Promise<void>;
  readonly onClose: () => void;
}

// Name, role (the default role to start with), default runtime and role
// instructions of a new profile.
export function NewAgentDialog({ settings, onCreate, onClose }: Props) {
  const { pick_text: pick, language, failure_message } = use_language();
  const [name, set_name] = useState("");
  const [role, set_role] = useState(() => pick(AGENT_TEXTS.default_role));
  const [runtime_id, set_runtime_id] = useState(() => new_profile_runtime(settings));
  const [instructions, set_instructions] = useState("");
  const [error, set_error] = useState<string | null>(null);
  const [busy, set_busy] = useState(false);
  const ready = name.trim() !== "" && role.trim() !== "" && runtime_id !== "" && !busy;
  const create = () => {
    if (!ready) return;
    set_busy(true);
    Promise.resolve()
      .then(() => onCreate(create_agent_profile(settings, { name, role, instructions, runtimeId: runtime_id }, language)))
      .then(onClose, (failure: unknown) => {
        set_error(failure_message(failure));
        set_busy(false);
      });
  };
  return (
    <Dialog title={pick(T.new_agent)} className="new-agent-dialog" onClose={onClose}>
      <form className="dialog-form" onSubmit={(event) => {
        event.preventDefault();
        create();
      }}>
        <Field label={pick(T.name)}>
          <TextInput name="name" maxLength={NAME_LIMIT} value={name} onChange={(event) => set_name(event.target.value)} />
        </Field>
        <Field label={pick(T.role)}>
          <TextInput name="role" maxLength={NAME_LIMIT} value={role} onChange={(event) => set_role(event.target.value)} />
        </Field>
        <Field label={pick(T.default_runtime)} error={settings.runtimes.length === 0 ? pick(AGENT_TEXTS.runtime_missing) : undefined}>
          <Select name="runtime" value={runtime_id} onChange={(event) => set_runtime_id(event.target.value)}>
            {settings.runtimes.map((runtime) => (
              <option key={runtime.id} value={runtime.id}>{runtime.enabled ? runtime.name : `${runtime.name} · ${pick(T.disabled)}`}</option>
            ))}
          </Select>
        </Field>
        <Field label={pick(T.role_instructions)} hint={pick(T.instructions_hint)}>
          <Textarea name="instructions" rows={4} value={instructions} onChange={(event) => set_instructions(event.target.value)} />
        </Field>
        {error !== null && <p className="agent-dialog-error" role="alert">{error}</p>}
        <DialogActions>
          <Button onClick={onClose}>{pick(T.cancel)}</Button>
          <Button type="submit" variant="primary" disabled={!ready}>{pick(T.create_agent)}</Button>
        </DialogActions>
      </form>
    </Dialog>
  );
}
