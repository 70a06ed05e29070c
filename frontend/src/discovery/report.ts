// The discovery report as the page reads it: the native side's answer to a
// scan, and the copy the onboarding record keeps as the last scan.

import type { JsonValue, WorkspaceSnapshot } from "../state";
import type { DiscoveredRuntime, DiscoveryReport } from "../shell/native_records";

export type { DiscoveredModel, DiscoveredRuntime, DiscoveryReport, ProbeResult } from "../shell/native_records";

const is_record = (value: unknown): value is Record<string, unknown> =>
  value !== null && typeof value === "object" && !Array.isArray(value);
const is_text_list = (value: unknown): value is string[] =>
  Array.isArray(value) && value.every((item) => typeof item === "string");

function is_discovered_runtime(value: unknown): value is DiscoveredRuntime {
  if (!is_record(value) || !is_record(value.probe)) return false;
  const { probe } = value;
  return typeof value.id === "string" && typeof value.name === "string" && typeof value.executable === "string"
    && typeof value.adapter === "string" && typeof probe.found === "boolean" && typeof probe.path === "string"
    && typeof probe.version === "string" && (probe.error === null || typeof probe.error === "string")
    && Array.isArray(value.models) && value.models.every((model) => is_record(model) && typeof model.modelId === "string")
    && is_text_list(value.configSources) && is_text_list(value.warnings);
}

// A stored value as a report, or null when it does not have a report's shape
// (a record written by some other version is not trusted blindly).
export function read_report(value: unknown): DiscoveryReport | null {
  if (!is_record(value) || typeof value.scannedAt !== "string" || !Array.isArray(value.runtimes)) return null;
  return value.runtimes.every(is_discovered_runtime) ? (value as unknown as DiscoveryReport) : null;
}

// The report the last onboarding change stored, for the pages that show the
// machine's runtimes when no scan ran in this session.
export function last_scan(snapshot: Pick<WorkspaceSnapshot, "onboarding">): DiscoveryReport | null {
  return read_report(snapshot.onboarding?.lastScan);
}

export function empty_report(now: Date): DiscoveryReport {
  return { scannedAt: now.toISOString(), runtimes: [] };
}

export function report_as_json(report: DiscoveryReport): JsonValue {
  return report as unknown as JsonValue;
}
