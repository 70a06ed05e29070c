import { useCallback, useRef, useState } from "react";
import { settle_probe, start_probe, type ProbeChecks } from "../../runtimes/probe_checks";
import { probe_executable } from "../../shell/commands";

export interface ProbeCheckState {
  readonly checks: ProbeChecks;
  readonly check: (runtime_id: string, executable: string) => void;
}

// "Check executable" for each runtime; a newer check of a runtime makes
// the answer to an older one come too late.
export function use_probe_checks(fail_text: (error: unknown) => string): ProbeCheckState {
  const [checks, set_checks] = useState<ProbeChecks>(new Map());
  const requests = useRef(0);
  const check = useCallback((runtime_id: string, executable: string) => {
    requests.current += 1;
    const request = requests.current;
    set_checks((current) => start_probe(current, runtime_id, executable, request));
    probe_executable(executable).then(
      (result) => set_checks((current) => settle_probe(current, runtime_id, request, result)),
      (error: unknown) => set_checks((current) => settle_probe(current, runtime_id, request, { found: false, path: executable, version: "", error: fail_text(error) })),
    );
  }, [fail_text]);
  return { checks, check };
}
