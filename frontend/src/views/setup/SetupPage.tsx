import { useState } from "react";
import {
  has_importable_selection, initial_choices, is_importable, scan_summary, toggle_selection, type SetupChoices,
} from "../../discovery/setup_choices";
import { diagnostic_text } from "../../discovery/diagnostics";
import { DISCOVERY_TEXTS } from "../../discovery/messages";
import type { DiscoveryReport } from "../../discovery/report";
import { use_language } from "../../i18n/LanguageProvider";
import type { SetupGuideRequest } from "../../navigation";
import type { OnboardingOutcome } from "../../state";
import type { OnboardingOperations } from "../../store/onboarding_operations";
import { Button, RescanIcon } from "../ui";
import { SETUP_TEXTS as T, fill } from "./setup_texts";
import { SetupFooter } from "./SetupFooter";
import { RuntimeDetail } from "./RuntimeDetail";
import { RuntimeList } from "./RuntimeList";
import type { LocalDiscovery } from "./use_local_discovery";
import "./setup.css";

interface Props {
  // No onboarding record yet: the first-run setup.
  readonly firstRun: boolean;
  readonly discovery: LocalDiscovery;
  // Recording the outcome, and whether such a change is being saved.
  readonly onboarding: OnboardingOperations;
  readonly busy: boolean;
  // The workspace's default runtime, kept when the scan can import it.
  readonly currentDefault: string | undefined;
  readonly onRescan: () => void;
  readonly onGoals: () => void;
  readonly onSetupGuide: (request: SetupGuideRequest) => void;
}

// The choices of the report on screen: made anew whenever a report arrives.
function use_choices(report: DiscoveryReport | null, current_default: string | undefined) {
  const [held, set_held] = useState<{ report: DiscoveryReport | null; choices: SetupChoices } | null>(null);
  const choices = held !== null && held.report === report
    ? held.choices
    : report === null ? null : initial_choices(report, current_default);
  const set_choices = (next: SetupChoices) => set_held({ report, choices: next });
  return [choices, set_choices] as const;
}

// The setup page: what the scan found, which runtimes to import and which
// becomes the default, and the ways on (import, configure by hand, later).
export default function SetupPage({ firstRun, discovery, onboarding, busy, currentDefault, onRescan, onGoals, onSetupGuide }: Props) {
  const { pick_text: pick, language } = use_language();
  const { report, scanning, error: scan_error } = discovery;
  const [choices, set_choices] = use_choices(report, currentDefault);
  const [acting, set_acting] = useState(false);
  const [action_error, set_action_error] = useState<{ report: DiscoveryReport | null; text: string } | null>(null);
  const shown_error = action_error !== null && action_error.report === report ? action_error.text : "";
  const show_error = (text: string) => set_action_error({ report, text });

  // One action at a time; none while a scan runs, except leaving.
  const act = (leaving: boolean, run: () => Promise<void>) => {
    if (busy || acting || (scanning && !leaving)) return;
    set_action_error(null);
    set_acting(true);
    void run().finally(() => set_acting(false));
  };
  const complete = (outcome: OnboardingOutcome, selected: readonly string[]) =>
    onboarding.complete({ outcome, report, selected, requested_default: choices?.default_runtime ?? null, show_error });

  const import_selected = () => act(false, async () => {
    if (report === null || choices === null || !has_importable_selection(report, choices.selected)) {
      show_error(pick(DISCOVERY_TEXTS.select_one));
      return;
    }
    if (await complete("imported", choices.selected)) onGoals();
  });
  // Settings of one runtime, or of none: imported with that runtime when the
  // scan found it, else recorded as configured by hand.
  const configure = (runtime_id: string | null, section: SetupGuideRequest["section"] = "runtime") => act(false, async () => {
    const found = runtime_id !== null && report?.runtimes.some((runtime) => runtime.id === runtime_id && runtime.probe.found) === true;
    const stored = found ? await complete("imported", [runtime_id]) : await complete("manual", []);
    if (stored) onSetupGuide({ runtimeId: runtime_id, section });
  });
  const later = () => act(true, async () => {
    if (!firstRun || (await complete("deferred", []))) onGoals();
  });

  let summary = pick(T.summary_ready);
  if (scanning) summary = pick(T.summary_scanning);
  else if (report !== null) {
    const { found, models } = scan_summary(report);
    summary = fill(pick(T.summary_done), { found, models });
  }
  else if (scan_error !== "") summary = pick(T.summary_failed);
  const found_any = report?.runtimes.some((runtime) => runtime.probe.found) ?? false;
  const shown = report?.runtimes.find((runtime) => runtime.id === choices?.shown) ?? null;
  const locked = busy || acting;

  return (
    <section className="setup-page" data-page="setup" aria-busy={scanning || locked}>
      <header className="setup-header">
        <div className="setup-heading">
          <p className="eyebrow">{`Veltrane · ${pick(firstRun ? T.first_time_setup : T.local_discovery)}`}</p>
          <h1 tabIndex={-1}>{pick(firstRun ? T.setup_first_title : T.setup_title)}</h1>
          <p className="setup-lead">{pick(T.setup_line)}</p>
        </div>
        {/* Unavailable while a scan runs but still focusable: disabled, it lost the focus of the person who
            pressed it to the heading, and the focus stayed there once the scan was done. */}
        <Button className="setup-rescan" aria-disabled={scanning || locked} onClick={() => { if (!scanning && !locked) onRescan(); }}>
          <RescanIcon aria-hidden="true" size={16} className={scanning ? "ui-spin" : undefined} />
          {pick(scanning ? T.scanning_button : T.rescan)}
        </Button>
      </header>
      <p className="setup-summary" role="status" data-state={scanning ? "scanning" : report !== null ? "done" : scan_error !== "" ? "failed" : "ready"}>
        {summary}
      </p>
      {scan_error !== "" && !scanning && <p className="setup-error" role="alert">{diagnostic_text(scan_error, language)}</p>}
      <div className="setup-body">
        <RuntimeList report={report} scanning={scanning} choices={choices} disabled={locked}
          onShow={(id) => choices !== null && set_choices({ ...choices, shown: id })}
          onToggle={(id, on) => report !== null && choices !== null && set_choices(toggle_selection(choices, report, id, on))} />
        <RuntimeDetail runtime={shown} foundAny={found_any} scanned={report !== null} disabled={locked || scanning}
          onSettings={(id) => configure(id)} onLaunchOptions={(id) => configure(id)} />
      </div>
      {shown_error !== "" && <p className="setup-error" role="alert">{shown_error}</p>}
      <SetupFooter
        firstRun={firstRun}
        candidates={report === null || choices === null ? [] : report.runtimes.filter((runtime) => is_importable(runtime) && choices.selected.includes(runtime.id))}
        defaultRuntime={choices?.default_runtime ?? null}
        onDefault={(id) => choices !== null && set_choices({ ...choices, default_runtime: id })}
        selectedCount={choices?.selected.length ?? 0}
        importable={found_any}
        disabled={locked}
        scanning={scanning}
        onLater={later}
        onImport={import_selected}
        onConfigure={() => configure(null)}
      />
    </section>
  );
}
