import { runtime_status, type SetupChoices } from "../../discovery/setup_choices";
import type { DiscoveryReport } from "../../discovery/report";
import { use_language } from "../../i18n/LanguageProvider";
import { RUNTIME_ADAPTERS, type RuntimeAdapter } from "../../state";
import { RuntimeLogo } from "../runtimes/RuntimeLogo";
import { Badge, Button, class_names } from "../ui";
import { EXPECTED_CHECKS, STATUS_VIEW } from "./runtime_status_view";
import { SETUP_TEXTS as T, fill } from "./setup_texts";

interface Props {
  readonly report: DiscoveryReport | null;
  readonly scanning: boolean;
  readonly choices: SetupChoices | null;
  readonly disabled: boolean;
  readonly onShow: (id: string) => void;
  readonly onToggle: (id: string, on: boolean) => void;
}

const as_adapter = (adapter: string): RuntimeAdapter | undefined =>
  (RUNTIME_ADAPTERS as readonly string[]).includes(adapter) ? (adapter as RuntimeAdapter) : undefined;

// The runtimes of the scan, each with its import checkbox (found ones only);
// before a report, the checks the scan makes.
export function RuntimeList({ report, scanning, choices, disabled, onShow, onToggle }: Props) {
  const { pick_text: pick } = use_language();
  if (report === null) {
    const pending = STATUS_VIEW[scanning ? "scanning" : "pending"];
    return (
      <ul className="setup-runtimes" aria-label={pick(T.runtimes)}>
        {EXPECTED_CHECKS.map((check) => (
          <li key={check.id} className="setup-runtime" data-runtime-id={check.id} data-status={scanning ? "scanning" : "pending"}>
            <span className="setup-runtime-check" />
            <RuntimeLogo runtimeId={check.id} />
            <span className="setup-runtime-text">
              <span className="setup-runtime-name">{check.name}</span>
              <span className="setup-runtime-meta"><Badge tone={pending.tone}>{pick(pending.text)}</Badge></span>
            </span>
          </li>
        ))}
      </ul>
    );
  }
  return (
    <ul className="setup-runtimes" aria-label={pick(T.runtimes)}>
      {report.runtimes.map((runtime) => {
        const status = runtime_status(runtime);
        const view = STATUS_VIEW[status];
        const shown = choices?.shown === runtime.id;
        const checked = choices?.selected.includes(runtime.id) ?? false;
        return (
          <li key={runtime.id} className={class_names("setup-runtime", shown && "setup-runtime-shown")}
            data-runtime-id={runtime.id} data-status={status}>
            <span className="setup-runtime-check">
              {runtime.probe.found && (
                <input type="checkbox" checked={checked} disabled={disabled}
                  aria-label={fill(pick(T.import_runtime), { name: runtime.name })}
                  onChange={(event) => onToggle(runtime.id, event.target.checked)} />
              )}
            </span>
            <Button variant="ghost" className="setup-runtime-show" aria-pressed={shown} onClick={() => onShow(runtime.id)}>
              <RuntimeLogo runtimeId={runtime.id} adapter={as_adapter(runtime.adapter)} />
              <span className="setup-runtime-text">
                <span className="setup-runtime-name">{runtime.name}</span>
                <span className="setup-runtime-meta">
                  <Badge tone={view.tone}>{pick(view.text)}</Badge>
                  <span className="setup-runtime-models">{fill(pick(T.model_count), { count: runtime.models.length })}</span>
                </span>
                {checked && runtime.probe.error !== null && (
                  <span className="setup-runtime-note">{pick(T.imports_disabled)}</span>
                )}
                <span className="setup-runtime-path">{runtime.probe.path === "" ? runtime.executable : runtime.probe.path}</span>
              </span>
            </Button>
          </li>
        );
      })}
    </ul>
  );
}
