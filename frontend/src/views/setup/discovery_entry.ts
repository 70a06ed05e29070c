// What other pages use of local discovery: the root view's scan, a way to
// the setup page with a new scan ("Scan local environment", "Detect local
// runtimes"), and the report to show (this session's, else the last one the
// workspace stored).

import { createContext, useContext } from "react";
import { last_scan, type DiscoveryReport } from "../../discovery/report";
import type { WorkspaceSnapshot } from "../../state";
import type { LocalDiscovery } from "./use_local_discovery";

export interface DiscoveryEntry {
  readonly discovery: LocalDiscovery;
  // Shows the setup page and scans the machine anew.
  readonly open_discovery: () => void;
}

export const DiscoveryEntryContext = createContext<DiscoveryEntry | null>(null);

export function use_discovery_entry(): DiscoveryEntry {
  const entry = useContext(DiscoveryEntryContext);
  if (entry === null) throw new Error("use_discovery_entry needs the root view above it");
  return entry;
}

export function shown_report(discovery: LocalDiscovery, snapshot: Pick<WorkspaceSnapshot, "onboarding"> | null): DiscoveryReport | null {
  return discovery.report ?? (snapshot === null ? null : last_scan(snapshot));
}
