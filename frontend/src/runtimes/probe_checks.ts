// "Check executable" per runtime: only the latest check of a runtime counts,
// and only while the executable it was made for is still the one typed; a
// late answer to an older check is dropped. Without a check the last scan
// may tell what it found for the same executable.

import type { RuntimeConfig } from "../state";
import type { DiscoveryReport, ProbeResult } from "../shell/native_records";

export interface ProbeCheck {
  readonly executable: string;
  readonly request: number;
  // Null while the answer is awaited.
  readonly result: ProbeResult | null;
}

export type ProbeChecks = ReadonlyMap<string, ProbeCheck>;

export function start_probe(checks: ProbeChecks, runtime_id: string, executable: string, request: number): ProbeChecks {
  const next = new Map(checks);
  next.set(runtime_id, { executable, request, result: null });
  return next;
}

export function settle_probe(checks: ProbeChecks, runtime_id: string, request: number, result: ProbeResult): ProbeChecks {
  const check = checks.get(runtime_id);
  if (check === undefined || check.request !== request) return checks;
  const next = new Map(checks);
  next.set(runtime_id, { ...check, result });
  return next;
}

export function shown_probe(checks: ProbeChecks, runtime: RuntimeConfig): ProbeCheck | undefined {
  const check = checks.get(runtime.id);
  return check !== undefined && check.executable === runtime.executable ? check : undefined;
}

export interface ScanLine {
  readonly found: boolean;
  readonly scanned_at: string;
}

// What the last scan found of a runtime of the same id and adapter, when it
// looked at the executable now typed (as named or as found).
export function last_scan_line(report: DiscoveryReport | null, runtime: RuntimeConfig): ScanLine | undefined {
  const executable = runtime.executable.trim();
  if (report === null || executable === "") return undefined;
  const seen = report.runtimes.find((candidate) => candidate.id === runtime.id && candidate.adapter === runtime.adapter
    && (candidate.executable === executable || candidate.probe.path === executable));
  return seen === undefined ? undefined : { found: seen.probe.found, scanned_at: report.scannedAt };
}
