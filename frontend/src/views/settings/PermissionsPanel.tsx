import type { ComponentType } from "react";
import { use_language } from "../../i18n/LanguageProvider";
import { validate_runtime_permissions } from "../../runtimes/permissions";
import {
  add_permission_line, change_permissions, permission_text_error, set_permission_text, shown_profile, type PermissionListField,
} from "../../runtimes/settings_draft";
import { choose_working_directory } from "../../shell/commands";
import type { RuntimeAdapter, RuntimeConfig } from "../../state";
import type { BothTexts } from "../../text/both_texts";
import { AddIcon, Badge, Button, Field, Select, Textarea } from "../ui";
import { RUNTIME_TEXTS as T } from "./runtime_texts";
import type { SettingsDraftState } from "./use_settings_draft";

interface FormProps {
  readonly runtime: RuntimeConfig;
  readonly state: SettingsDraftState;
}

function use_profile({ runtime, state }: FormProps) {
  const { pick_text: pick, failure_message } = use_language();
  const profile = shown_profile(runtime);
  const texts = state.draft.permission_texts.get(runtime.id) ?? {};
  const change = (patch: Readonly<Record<string, unknown>>) => state.edit((draft) => change_permissions(draft, runtime.id, patch));
  const set_text = (field: PermissionListField, text: string) => state.edit((draft) => set_permission_text(draft, runtime.id, field, text));
  const add_directory = (field: PermissionListField) => {
    choose_working_directory().then(
      (chosen) => chosen !== null && state.edit((draft) => add_permission_line(draft, runtime.id, field, chosen)),
      (error: unknown) => state.set_status({ tone: "error", text: { zh: failure_message(error), en: failure_message(error) } }),
    );
  };
  return { pick, profile, texts, change, set_text, add_directory };
}

// A stored choice as the control shows it; anything but a text shows the fallback.
const text_of = (value: unknown, fallback: string) => (typeof value === "string" ? value : fallback);

function Options({ options }: { options: readonly (readonly [string, BothTexts])[] }) {
  const { pick_text: pick } = use_language();
  return options.map(([value, label]) => <option key={value} value={value}>{pick(label)}</option>);
}

function LineList({ label, hint, field, text, onText, onAdd, disabled }: {
  label: string; hint: string; field: PermissionListField; text: string; onText: (field: PermissionListField, text: string) => void;
  onAdd?: (field: PermissionListField) => void; disabled?: boolean;
}) {
  const { pick_text: pick } = use_language();
  return (
    <Field label={label} hint={hint}>
      <div className="settings-line-list">
        <Textarea className="settings-code" data-field={field} rows={3} spellCheck={false} value={text} disabled={disabled}
          onChange={(event) => onText(field, event.target.value)} />
        {onAdd !== undefined && (
          <Button size="sm" disabled={disabled} onClick={() => onAdd(field)}>
            <AddIcon aria-hidden="true" size={14} />
            {pick(T.add_directory)}
          </Button>
        )}
      </div>
    </Field>
  );
}

const CODEX_SANDBOXES = [
  ["inherit", T.codex_inherit], ["read-only", T.codex_read_only], ["workspace-write", T.codex_workspace_write], ["danger-full-access", T.codex_full_access],
] as const;
const CODEX_NETWORKS = [["inherit", T.network_inherit], ["deny", T.network_deny], ["allow", T.network_allow]] as const;

function CodexForm(props: FormProps) {
  const { pick, profile, texts, change, set_text, add_directory } = use_profile(props);
  const writes = profile.sandbox === "workspace-write";
  return (
    <>
      <Field label={pick(T.file_access)}>
        <Select className="settings-codex-sandbox" value={text_of(profile.sandbox, "inherit")} onChange={(event) => {
          const sandbox = event.target.value;
          // Only the workspace-write mode has a network policy and extra directories.
          change(sandbox === "workspace-write" ? { sandbox } : { sandbox, network: "inherit", additionalDirectories: [] });
        }}>
          <Options options={CODEX_SANDBOXES} />
        </Select>
      </Field>
      {writes && (
        <>
          <Field label={pick(T.network)}>
            <Select className="settings-codex-network" value={text_of(profile.network, "inherit")} onChange={(event) => change({ network: event.target.value })}>
              <Options options={CODEX_NETWORKS} />
            </Select>
          </Field>
          <LineList label={pick(T.writable_directories)} hint={pick(T.one_per_line)} field="additionalDirectories"
            text={texts.additionalDirectories ?? ""} onText={set_text} onAdd={add_directory} />
        </>
      )}
    </>
  );
}

const CLAUDE_MODES = [
  ["inherit", T.claude_inherit], ["manual", T.claude_manual], ["acceptEdits", T.claude_accept_edits], ["plan", T.claude_plan],
  ["dontAsk", T.claude_dont_ask], ["bypassPermissions", T.claude_bypass],
] as const;

function ClaudeForm(props: FormProps) {
  const { pick, profile, texts, change, set_text, add_directory } = use_profile(props);
  return (
    <>
      <Field label={pick(T.approval_mode)}>
        <Select className="settings-claude-mode" value={text_of(profile.mode, "inherit")} onChange={(event) => change({ mode: event.target.value })}>
          <Options options={CLAUDE_MODES} />
        </Select>
      </Field>
      <LineList label={pick(T.working_directories)} hint={pick(T.one_per_line)} field="additionalDirectories"
        text={texts.additionalDirectories ?? ""} onText={set_text} onAdd={add_directory} />
      <LineList label={pick(T.allowed_tools)} hint={pick(T.tool_rules_hint)} field="allowedTools" text={texts.allowedTools ?? ""} onText={set_text} />
      <LineList label={pick(T.disallowed_tools)} hint={pick(T.tool_rules_hint)} field="disallowedTools" text={texts.disallowedTools ?? ""} onText={set_text} />
    </>
  );
}

const KIMI_MODES = [["auto", T.kimi_auto], ["manual", T.kimi_manual]] as const;

function KimiForm(props: FormProps) {
  const { pick, profile, change } = use_profile(props);
  return (
    <Field label={pick(T.approval_mode)}>
      <Select className="settings-kimi-mode" value={text_of(profile.mode, "auto")} onChange={(event) => change({ mode: event.target.value })}>
        <Options options={KIMI_MODES} />
      </Select>
    </Field>
  );
}

function PiForm() {
  const { pick_text: pick } = use_language();
  return <p className="settings-note">{pick(T.pi_note)}</p>;
}

function GenericForm(props: FormProps) {
  const { pick, texts, set_text } = use_profile(props);
  const text = texts.args ?? "[]";
  const error = permission_text_error("args", text);
  return (
    <>
      <Field label={pick(T.permission_arguments)} error={error === undefined ? undefined : pick(error)}>
        <Textarea className="settings-permission-arguments settings-code" rows={3} spellCheck={false} value={text}
          onChange={(event) => set_text("args", event.target.value)} />
      </Field>
      <p className="settings-note">{pick(T.generic_note)}</p>
    </>
  );
}

// Each adapter's profile has its own form.
const FORMS: Readonly<Record<RuntimeAdapter, ComponentType<FormProps>>> = {
  codex: CodexForm, claude: ClaudeForm, kimi: KimiForm, pi: PiForm, generic: GenericForm,
};

// What the runtime may access on its next run, and why the profile as it
// stands would be refused.
export function PermissionsPanel({ runtime, state }: FormProps) {
  const { pick_text: pick } = use_language();
  const Form = FORMS[runtime.adapter] ?? GenericForm;
  const error = validate_runtime_permissions(runtime);
  return (
    <section className="settings-subsection settings-permissions" aria-labelledby={`settings-permissions-${runtime.id}`}>
      <header className="settings-subsection-header">
        <h3 id={`settings-permissions-${runtime.id}`}>{pick(T.permissions)}</h3>
        <Badge tone="accent">{pick(T.applies_next_run)}</Badge>
      </header>
      <div className="settings-form">
        <Form runtime={runtime} state={state} />
      </div>
      {error !== undefined && <p className="settings-error settings-permission-error" role="alert">{pick(error)}</p>}
    </section>
  );
}
