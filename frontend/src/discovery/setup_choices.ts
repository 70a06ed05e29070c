// What the setup page offers for a report: each runtime's state, which ones
// may be imported, the selection and the default runtime it starts with, and
// how the default follows the selection.

import { agent_record } from "../runtimes/adapters";
import type { DiscoveredRuntime, DiscoveryReport } from "./report";

export type RuntimeStatus = "not_found" | "version_failed" | "launch_options_needed" | "found";

export function runtime_status(runtime: DiscoveredRuntime): RuntimeStatus {
  if (!runtime.probe.found) return "not_found";
  if (runtime.probe.error !== null) return "version_failed";
  if (agent_record(runtime.adapter).launch_set_by_user) return "launch_options_needed";
  return "found";
}

export function is_importable(runtime: DiscoveredRuntime): boolean {
  return runtime_status(runtime) === "found";
}

export interface SetupChoices {
  readonly selected: readonly string[];
  // The runtime whose detail shows, or null without runtimes.
  readonly shown: string | null;
  // The default runtime to set, or null to keep the current one.
  readonly default_runtime: string | null;
}

export const NO_CHOICES: SetupChoices = { selected: [], shown: null, default_runtime: null };

// The choices when a report arrives: every importable runtime selected, the
// first of them shown, and the workspace's default kept when it is one of them.
export function initial_choices(report: DiscoveryReport, current_default: string | undefined): SetupChoices {
  const importable = report.runtimes.filter(is_importable).map((runtime) => runtime.id);
  const shown = importable[0] ?? report.runtimes.find((runtime) => runtime.probe.found)?.id ?? report.runtimes[0]?.id ?? null;
  const default_runtime = current_default !== undefined && importable.includes(current_default) ? current_default : importable[0] ?? null;
  return { selected: importable, shown, default_runtime };
}

// A runtime checked or unchecked for import: unchecking the default moves it
// to another selected importable runtime, and the first importable runtime
// checked without a default becomes it.
export function toggle_selection(choices: SetupChoices, report: DiscoveryReport, id: string, on: boolean): SetupChoices {
  const runtime = report.runtimes.find((candidate) => candidate.id === id);
  if (runtime === undefined || !runtime.probe.found) return choices;
  const importable = new Set(report.runtimes.filter(is_importable).map((candidate) => candidate.id));
  const selected = on
    ? (choices.selected.includes(id) ? choices.selected : report.runtimes.map((r) => r.id).filter((r) => r === id || choices.selected.includes(r)))
    : choices.selected.filter((selected_id) => selected_id !== id);
  let default_runtime = choices.default_runtime;
  if (!on && default_runtime === id) default_runtime = selected.find((selected_id) => importable.has(selected_id)) ?? null;
  if (on && default_runtime === null && importable.has(id)) default_runtime = id;
  return { ...choices, selected, default_runtime };
}

// The runtimes the default may be chosen among.
export function default_candidates(report: DiscoveryReport, selected: readonly string[]): DiscoveredRuntime[] {
  return report.runtimes.filter((runtime) => is_importable(runtime) && selected.includes(runtime.id));
}

// Whether the import button has something to import.
export function has_importable_selection(report: DiscoveryReport | null, selected: readonly string[]): boolean {
  return report !== null && report.runtimes.some((runtime) => runtime.probe.found && selected.includes(runtime.id));
}

export interface ScanSummary {
  readonly found: number;
  readonly models: number;
}

export function scan_summary(report: DiscoveryReport): ScanSummary {
  const found = report.runtimes.filter((runtime) => runtime.probe.found);
  return { found: found.length, models: found.reduce((count, runtime) => count + runtime.models.length, 0) };
}
