import { useRef, useEffect } from "react";
import { diagnostic_text } from "../../discovery/diagnostics";
import { use_language } from "../../i18n/LanguageProvider";
import type { SetupGuideRequest } from "../../navigation";
import { agent_record, takes_prompt } from "../../runtimes/adapters";
import { runtime_description } from "../../runtimes/catalog";
import { effort_label, runtime_models } from "../../runtimes/efforts";
import { last_scan_line, shown_probe } from "../../runtimes/probe_checks";
import { argument_text_error, change_runtime, set_argument_text } from "../../runtimes/settings_draft";
import { choose_runtime_executable } from "../../shell/commands";
import { RUNTIME_ADAPTERS, type RuntimeAdapter, type RuntimeConfig, type WorkspaceSnapshot } from "../../state";
import { format_month_day_time } from "../../text/time";
import { shown_report } from "../setup/discovery_entry";
import { use_discovery_entry } from "../setup/discovery_entry";
import { Button, Field, FolderIcon, Select, Switch, TextInput } from "../ui";
import { BoundedTextarea } from "./BoundedTextarea";
import { PermissionsPanel } from "./PermissionsPanel";
import { SettingsTable } from "./SettingsTable";
import { ADAPTER_LABELS, model_source, RUNTIME_TEXTS as T } from "./runtime_texts";
import type { ProbeCheckState } from "./use_probe_checks";
import type { SettingsDraftState } from "./use_settings_draft";

interface Props {
  readonly runtime: RuntimeConfig;
  readonly state: SettingsDraftState;
  readonly probes: ProbeCheckState;
  readonly snapshot: WorkspaceSnapshot;
  readonly guide: SetupGuideRequest["section"] | null;
}

// One runtime of the draft: whether it is on, how it is launched, what it
// may access and which model new members get.
export function RuntimeDetail({ runtime, state, probes, snapshot, guide }: Props) {
  const { pick_text: pick, language, failure_message } = use_language();
  const { discovery } = use_discovery_entry();
  const { draft } = state;
  const edit = (patch: Partial<RuntimeConfig>) => state.edit((current) => change_runtime(current, runtime.id, patch));
  const saved = draft.saved.runtimes.find((candidate) => candidate.id === runtime.id);
  const argument_text = draft.argument_texts.get(runtime.id) ?? "[]";
  const argument_error = argument_text_error(argument_text);
  const models_section = useRef<HTMLElement>(null);
  useEffect(() => {
    if (guide === "models") models_section.current?.scrollIntoView({ block: "nearest" });
  }, [guide]);

  const check = () => {
    if (runtime.executable.trim() === "") {
      state.set_status({ tone: "error", text: T.executable_blank });
      return;
    }
    probes.check(runtime.id, runtime.executable);
  };
  const choose = () => {
    choose_runtime_executable().then(
      (chosen) => chosen !== null && edit({ executable: chosen }),
      (error: unknown) => state.set_status({ tone: "error", text: { zh: failure_message(error), en: failure_message(error) } }),
    );
  };
  const probe = shown_probe(probes.checks, runtime);
  const checking = probe !== undefined && probe.result === null;
  const scan = probe === undefined ? last_scan_line(shown_report(discovery, snapshot), runtime) : undefined;
  const { models, providers = [] } = draft.settings;
  const linked = runtime_models(runtime, models);
  const in_catalog = runtime.defaultModel === "" || linked.some((model) => model.modelId === runtime.defaultModel);

  return (
    <div className="settings-runtime-detail" data-runtime-id={runtime.id}>
      <div className="settings-runtime-enable">
        <Switch id={`settings-enable-${runtime.id}`} className="settings-runtime-enabled" checked={runtime.enabled}
          onCheckedChange={(enabled) => edit({ enabled })} />
        <label htmlFor={`settings-enable-${runtime.id}`}>{pick(T.enable_runtime)}</label>
      </div>
      {!runtime.enabled && saved?.enabled === true && <p className="settings-note">{pick(T.disabling_note)}</p>}
      <div className="settings-form settings-form-pair">
        <Field label={pick(T.name)}>
          <TextInput className="settings-runtime-name-input" value={runtime.name} onChange={(event) => edit({ name: event.target.value })} />
        </Field>
        <Field label={pick(T.adapter)}>
          <Select className="settings-runtime-adapter" value={runtime.adapter} onChange={(event) => edit({ adapter: event.target.value as RuntimeAdapter })}>
            {RUNTIME_ADAPTERS.map((value) => <option key={value} value={value}>{ADAPTER_LABELS[value]}</option>)}
          </Select>
        </Field>
      </div>
      <Field label={pick(T.executable)} hint={pick(T.executable_hint)}>
        <div className="settings-path-row">
          <TextInput className="settings-runtime-executable" value={runtime.executable} onChange={(event) => edit({ executable: event.target.value })} />
          <Button onClick={choose}>
            <FolderIcon aria-hidden="true" size={16} />
            {pick(T.choose_executable)}
          </Button>
          {/* Unavailable while its check runs but still focusable: disabled, it lost the focus of the person who
              pressed it to "Choose executable", where the focus stayed once the check was told. */}
          <Button className="settings-check-executable" aria-disabled={checking} onClick={() => { if (!checking) check(); }}>
            {pick(checking ? T.checking : T.check_executable)}
          </Button>
        </div>
      </Field>
      <ProbeLine probe={probe?.result ?? null} pending={checking} scan={scan} />
      <p className="settings-muted settings-authentication">{pick(T.authentication)}</p>

      <PermissionsPanel runtime={runtime} state={state} />

      <section className="settings-subsection settings-runtime-models" ref={models_section} aria-labelledby={`settings-models-${runtime.id}`}>
        <h3 id={`settings-models-${runtime.id}`}>{pick(T.default_model)}</h3>
        <Select className="settings-default-model" aria-labelledby={`settings-models-${runtime.id}`} value={runtime.defaultModel}
          onChange={(event) => edit({ defaultModel: event.target.value })}>
          <option value="">{pick(T.follow_runtime_default)}</option>
          {linked.map((model) => <option key={model.id} value={model.modelId}>{`${model.name} · ${model.modelId}`}</option>)}
          {!in_catalog && <option value={runtime.defaultModel}>{runtime.defaultModel + pick(T.not_in_catalog)}</option>}
        </Select>
        <h4>{pick(T.linked_models)}</h4>
        {linked.length === 0 ? <p className="settings-muted">{pick(T.no_linked_models)}</p> : (
          <SettingsTable className="settings-linked-models"
            columns={[pick(T.column_name), pick(T.column_model_id), pick(T.column_reasoning), pick(T.column_source)]}>
            {linked.map((model) => (
              <tr key={model.id}>
                <td>{model.name}</td>
                <td className="settings-code">{model.modelId}</td>
                <td>{pick(effort_label(model.reasoningEffort))}</td>
                <td>{pick(model_source(model.providerId, providers))}</td>
              </tr>
            ))}
          </SettingsTable>
        )}
      </section>

      <section className="settings-subsection" aria-labelledby={`settings-advanced-${runtime.id}`}>
        <h3 id={`settings-advanced-${runtime.id}`}>{pick(T.advanced)}</h3>
        <Field label={pick(T.arguments)} error={argument_error === undefined ? undefined : pick(argument_error)}
          hint={agent_record(runtime.adapter).one_process_per_turn ? pick(T.prompt_rule) : undefined}>
          <BoundedTextarea key={runtime.id} className="settings-arguments settings-code" rows={4} spellCheck={false} value={argument_text}
            onChange={(event) => state.edit((current) => set_argument_text(current, runtime.id, event.target.value))} />
        </Field>
        {!takes_prompt(runtime) && <p className="settings-warning settings-prompt-missing" role="status">{pick(T.prompt_missing)}</p>}
        <Field label={pick(T.notes)}>
          <BoundedTextarea key={runtime.id} className="settings-runtime-notes" rows={2} value={runtime_description(runtime, language)}
            onChange={(event) => edit({ description: event.target.value })} />
        </Field>
      </section>
    </div>
  );
}

function ProbeLine({ probe, pending, scan }: {
  probe: { found: boolean; path: string; version: string; error: string | null } | null;
  pending: boolean;
  scan: ReturnType<typeof last_scan_line>;
}) {
  const { pick_text: pick, language } = use_language();
  if (pending) return <p className="settings-probe" data-state="checking" role="status">{pick(T.checking)}</p>;
  if (probe !== null) {
    if (!probe.found) {
      return <p className="settings-probe settings-error" data-state="failed" role="alert">{diagnostic_text(probe.error ?? "", language)}</p>;
    }
    return (
      <div className="settings-probe" data-state="found" role="status">
        <p><span className="settings-muted">{pick(T.found_at)}</span><span className="settings-probe-path settings-path">{probe.path}</span></p>
        <p><span className="settings-muted">{pick(T.version)}</span><span className="settings-probe-version">{probe.version === "" ? pick(T.version_unavailable) : probe.version}</span></p>
        {probe.error !== null && <p className="settings-error">{diagnostic_text(probe.error, language)}</p>}
      </div>
    );
  }
  if (scan === undefined) return null;
  return (
    <p className="settings-probe settings-muted" data-state={scan.found ? "found-last-time" : "failed-last-time"}>
      {`${pick(scan.found ? T.found_last_time : T.failed_last_time)} · ${format_month_day_time(scan.scanned_at, language)}`}
    </p>
  );
}
