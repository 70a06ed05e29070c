import { createContext, useContext } from "react";
import type { PendingPermissionRequest } from "../../runs/permission_requests";
import type { NamedPath } from "../../shell/native_records";

// What the run views call: the page's run operations and the clipboard's
// attachment read. Absent where nothing runs (component tests of other views).
export interface RunActions {
  // Into the active task's running members, else a new run.
  readonly send: (text: string, recipient: string) => Promise<void>;
  readonly stop_active: () => Promise<void>;
  readonly respond: (request: PendingPermissionRequest, option_id: string | null) => Promise<void>;
  readonly read_paste: (files: readonly File[]) => Promise<NamedPath[]>;
  // Inside the desktop application every paste is taken over.
  readonly desktop: boolean;
  // The settings page at a runtime, where a failure's advice points.
  readonly open_runtime_settings?: (runtime_id: string) => void;
}

export const RunActionsContext = createContext<RunActions | null>(null);

export function use_run_actions(): RunActions | null {
  return useContext(RunActionsContext);
}
