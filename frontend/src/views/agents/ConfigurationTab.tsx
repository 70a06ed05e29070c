import { profile_permission_summary, validate_agent_profile } from "../../agents";
import { use_language } from "../../i18n/LanguageProvider";
import { effort_options, linked_model, runtime_models } from "../../runtimes/efforts";
import type { DiscoveryReport } from "../../discovery/report";
import type { AgentProfile, WorkspaceSettings } from "../../state";
import { format_month_day_time } from "../../text/time";
import { ReasoningEffortSelector } from "../runtimes/ReasoningEffortSelector";
import { Button, Field, Select, Textarea, TextInput } from "../ui";
import { AGENTS_TEXTS as T } from "./agents_texts";
import { change_draft, draft_edited, footer_text, type FooterLine, type ProfileDraft } from "./profile_draft";

const NAME_LIMIT = 80;

interface Props {
  readonly profile: AgentProfile;
  readonly draft: ProfileDraft;
  readonly settings: WorkspaceSettings;
  // The last scan the workspace keeps, if any.
  readonly scan: DiscoveryReport | null;
  readonly footer: FooterLine;
  readonly busy: boolean;
  readonly onDraft: (draft: ProfileDraft) => void;
  readonly onRevert: () => void;
  readonly onSave: () => void;
}

// The profile's editable draft, what its runtime allows, and the footer
// that says what holds for the draft.
export function ConfigurationTab({ profile, draft, settings, scan, footer, busy, onDraft, onRevert, onSave }: Props) {
  const { pick_text: pick, language } = use_language();
  const change = (patch: Partial<ProfileDraft>) => onDraft(change_draft(draft, patch));
  const runtime = settings.runtimes.find((candidate) => candidate.id === draft.runtimeId);
  const models = runtime_models(runtime, settings.models);
  const model = runtime === undefined ? undefined : linked_model(runtime, settings.models, draft.modelId);
  const edited = draft_edited(draft, profile);
  const valid = validate_agent_profile(draft, settings) === undefined;
  const found = scan?.runtimes.find((candidate) => candidate.id === draft.runtimeId);
  const scan_text = scan === null || found === undefined ? pick(T.no_scan)
    : pick(found.probe.found ? T.found_in_scan : T.not_found_in_scan) + " · " + format_month_day_time(scan.scannedAt, language);
  const runtime_state = runtime === undefined ? T.runtime_unregistered : runtime.enabled ? T.runtime_enabled : T.runtime_disabled;
  return (
    <div className="agent-configuration">
      <div className="agent-form">
        <Field label={pick(T.name)} className="agent-form-half">
          <TextInput name="name" maxLength={NAME_LIMIT} value={draft.name} onChange={(event) => change({ name: event.target.value })} />
        </Field>
        <Field label={pick(T.role)} className="agent-form-half">
          <TextInput name="role" value={draft.role} onChange={(event) => change({ role: event.target.value })} />
        </Field>
        <Field label={pick(T.role_instructions)} hint={pick(T.instructions_hint)} className="agent-form-wide">
          <Textarea name="instructions" rows={5} value={draft.instructions} onChange={(event) => change({ instructions: event.target.value })} />
        </Field>
        <Field label={pick(T.default_runtime)}>
          <Select name="runtime" value={draft.runtimeId} onChange={(event) => change({ runtimeId: event.target.value })}>
            {runtime === undefined && <option value={draft.runtimeId}>{draft.runtimeId + " · " + pick(T.runtime_unregistered)}</option>}
            {settings.runtimes.map((each) => <option key={each.id} value={each.id}>{each.name}</option>)}
          </Select>
        </Field>
        <Field label={pick(T.default_model_label)}>
          <Select name="model" value={draft.modelId} onChange={(event) => change({ modelId: event.target.value })}>
            <option value="">{pick(T.inherit_model)}</option>
            {models.map((each) => <option key={each.id} value={each.modelId}>{each.name}</option>)}
            {draft.modelId !== "" && !models.some((each) => each.modelId === draft.modelId) && (
              <option value={draft.modelId}>{draft.modelId + " · " + pick(T.saved_setting)}</option>
            )}
          </Select>
        </Field>
        <Field label={pick(T.reasoning_effort)}>
          <ReasoningEffortSelector label={pick(T.reasoning_effort)} value={draft.reasoningEffort} options={effort_options(runtime, model)}
            modelDefault defaultEffort={model?.reasoningEffort ?? "inherit"} onChange={(effort) => change({ reasoningEffort: effort })} />
        </Field>
        <Field label={pick(T.description)} className="agent-form-wide">
          <Textarea name="description" rows={3} value={draft.description} onChange={(event) => change({ description: event.target.value })} />
        </Field>
      </div>
      <section className="agent-permissions">
        <h3>{pick(T.permissions)}</h3>
        <dl>
          <dt>{pick(T.access)}</dt>
          <dd>{pick(profile_permission_summary(runtime))}</dd>
          <dt>{pick(T.runtime_state)}</dt>
          <dd>{pick(runtime_state)}</dd>
          <dt>{pick(T.last_scan)}</dt>
          <dd>{scan_text}</dd>
          <dt>{pick(T.skills)}</dt>
          <dd>{pick(T.not_read)}</dd>
          <dt>{pick(T.tools)}</dt>
          <dd>{pick(T.not_read)}</dd>
        </dl>
      </section>
      <footer className="agent-footer">
        <p className="agent-footer-status" data-kind={footer.kind} role={footer.kind === "error" || footer.kind === "invalid" ? "alert" : "status"}>
          {footer_text(footer, pick) + " · " + pick(T.past_runs_keep)}
        </p>
        <Button disabled={!edited || busy} onClick={onRevert}>{pick(T.revert)}</Button>
        <Button variant="primary" disabled={!edited || !valid || busy} onClick={onSave}>{pick(T.save_version)}</Button>
      </footer>
    </div>
  );
}
