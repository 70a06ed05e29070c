// The machine scan that every view shares: one native call in flight at a
// time, forgotten once it settles, so that each later scan reads the machine
// anew while two views asking at once share one answer.

import type { DiscoveryReport } from "../discovery/report";
import { scan_local_environment } from "../shell/commands";

export function shared_scan_of(scan: () => Promise<DiscoveryReport>): () => Promise<DiscoveryReport> {
  let pending: Promise<DiscoveryReport> | null = null;
  return () => {
    if (pending === null) {
      const started = scan();
      pending = started;
      const forget = () => {
        if (pending === started) pending = null;
      };
      started.then(forget, forget);
    }
    return pending;
  };
}

export const shared_discovery_scan = shared_scan_of(scan_local_environment);
