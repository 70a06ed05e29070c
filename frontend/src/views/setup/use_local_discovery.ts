// A view's scan of the machine: only the view's latest request, while the
// view is shown, updates what it shows.

import { useCallback, useEffect, useRef, useState } from "react";
import type { DiscoveryReport } from "../../discovery/report";
import { failure_message } from "../../i18n/language";
import { shared_discovery_scan } from "../../store/discovery_scan";

export interface LocalDiscovery {
  readonly report: DiscoveryReport | null;
  readonly scanning: boolean;
  // The failure of the last scan as the native side gave it (a diagnostic
  // value); empty when none.
  readonly error: string;
  readonly scan: () => Promise<void>;
}

interface State {
  readonly report: DiscoveryReport | null;
  readonly scanning: boolean;
  readonly error: string;
}

const IDLE: State = { report: null, scanning: false, error: "" };

export function use_local_discovery(shared_scan: () => Promise<DiscoveryReport> = shared_discovery_scan): LocalDiscovery {
  const [state, set_state] = useState<State>(IDLE);
  const latest = useRef(0);
  const shown = useRef(true);
  useEffect(() => {
    shown.current = true;
    return () => {
      shown.current = false;
    };
  }, []);
  const scan = useCallback(async () => {
    const request = ++latest.current;
    set_state({ report: null, scanning: true, error: "" });
    const current = () => shown.current && request === latest.current;
    try {
      const report = await shared_scan();
      if (current()) set_state({ report, scanning: false, error: "" });
    } catch (error) {
      if (current()) set_state({ report: null, scanning: false, error: failure_message(error) });
    }
  }, [shared_scan]);
  return { ...state, scan };
}
