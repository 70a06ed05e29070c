import type { ReactNode } from "react";
import { agent_record } from "../../runtimes/adapters";
import { diagnostic_source_text, diagnostic_text } from "../../discovery/diagnostics";
import { runtime_status } from "../../discovery/setup_choices";
import type { DiscoveredRuntime } from "../../discovery/report";
import { use_language } from "../../i18n/LanguageProvider";
import { Badge, Button, SettingsIcon, WarningIcon } from "../ui";
import { STATUS_VIEW } from "./runtime_status_view";
import { SETUP_TEXTS as T, fill } from "./setup_texts";

interface Props {
  readonly runtime: DiscoveredRuntime | null;
  // Whether the scan found any runtime at all.
  readonly foundAny: boolean;
  readonly scanned: boolean;
  readonly disabled: boolean;
  readonly onSettings: (id: string) => void;
  readonly onLaunchOptions: (id: string) => void;
}

function Section({ title, children }: { title: string; children: ReactNode }) {
  return (
    <section className="setup-detail-section">
      <h3>{title}</h3>
      {children}
    </section>
  );
}

// The runtime the list shows: where it was found and what was read of it,
// or how to install it.
export function RuntimeDetail({ runtime, foundAny, scanned, disabled, onSettings, onLaunchOptions }: Props) {
  const { pick_text: pick, language } = use_language();
  if (runtime === null) {
    return scanned ? <div className="setup-detail"><NotFound name={null} /></div> : <div className="setup-detail setup-detail-empty" />;
  }
  const status = runtime_status(runtime);
  const view = STATUS_VIEW[status];
  const { probe } = runtime;
  return (
    <div className="setup-detail" data-runtime-id={runtime.id}>
      <header className="setup-detail-header">
        <h2>{runtime.name}</h2>
        <Badge tone={view.tone}>{pick(view.text)}</Badge>
        <Button size="sm" className="setup-detail-settings" disabled={disabled} onClick={() => onSettings(runtime.id)}>
          <SettingsIcon aria-hidden="true" size={14} />
          {pick(T.settings)}
        </Button>
      </header>
      {!probe.found ? <NotFound name={foundAny ? runtime.name : null} /> : (
        <>
          <dl className="setup-facts">
            <dt>{pick(T.executable)}</dt>
            <dd className="setup-path">{probe.path === "" ? runtime.executable : probe.path}</dd>
            <dt>{pick(T.version)}</dt>
            <dd>{probe.version === "" ? pick(T.version_unavailable) : probe.version}</dd>
            <dt>{pick(T.connection)}</dt>
            <dd>{agent_record(runtime.adapter).launch_set_by_user ? pick(T.generic_connection) : fill(pick(T.builtin_adapter), { name: runtime.name })}</dd>
          </dl>
          {probe.error !== null && (
            <div className="setup-callout" data-tone="warning">
              <WarningIcon aria-hidden="true" size={16} />
              <div>
                <p className="setup-callout-title">{pick(T.version_failed_title)}</p>
                <p>{diagnostic_text(probe.error, language)}</p>
                <p>{pick(T.version_failed_hint)}</p>
                <p className="setup-imported-disabled">{pick(T.imported_disabled)}</p>
              </div>
            </div>
          )}
          {agent_record(runtime.adapter).launch_set_by_user && (
            <div className="setup-callout" data-tone="warning">
              <WarningIcon aria-hidden="true" size={16} />
              <div>
                <p className="setup-callout-title">{pick(T.generic_title)}</p>
                <Button variant="ghost" size="sm" className="setup-link" disabled={disabled} onClick={() => onLaunchOptions(runtime.id)}>
                  {pick(T.configure_launch_options)}
                </Button>
              </div>
            </div>
          )}
          <Section title={pick(T.discovered_models)}>
            {runtime.models.length === 0 ? <p className="setup-muted">{pick(T.no_models)}</p> : (
              <ul className="setup-models">
                {runtime.models.map((model, index) => (
                  <li key={`${model.modelId}:${index}`}>
                    <span className="setup-model-name">{model.name.trim() === "" ? model.modelId : model.name}</span>
                    {model.selected && <Badge tone="accent">{pick(T.local_default)}</Badge>}
                    <span className="setup-model-id">{model.modelId}</span>
                    <span className="setup-model-source">{diagnostic_source_text(model.source, language)}</span>
                  </li>
                ))}
              </ul>
            )}
          </Section>
          {runtime.configSources.length > 0 && (
            <Section title={pick(T.sources_read)}>
              <ul className="setup-plain-list">
                {runtime.configSources.map((source) => <li key={source} className="setup-path">{diagnostic_source_text(source, language)}</li>)}
              </ul>
            </Section>
          )}
          {runtime.warnings.length > 0 && (
            <Section title={pick(T.scan_notes)}>
              <ul className="setup-plain-list">
                {runtime.warnings.map((warning, index) => <li key={`${index}:${warning}`}>{diagnostic_text(warning, language)}</li>)}
              </ul>
            </Section>
          )}
        </>
      )}
    </div>
  );
}

// A runtime the scan did not find (or, without a name, none at all): how to get one.
function NotFound({ name }: { name: string | null }) {
  const { pick_text: pick } = use_language();
  return (
    <div className="setup-not-found">
      <p>{name === null ? pick(T.nothing_found) : `${pick(T.not_found_in)} ${name}`}</p>
      <ol className="setup-steps">
        <li>{pick(T.step_install)}</li>
        <li>{pick(T.step_sign_in)}</li>
        <li>{pick(T.step_rescan)}</li>
      </ol>
    </div>
  );
}
