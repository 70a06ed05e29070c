import { createContext, useContext } from "react";
import type { WorkspaceSnapshot } from "../../state";

// The workspace as the store has it now. The root view is drawn from the
// workspace's outline, which stays the same record while live events only add
// output, so a live event redraws only the views that read this: the ones
// that show output.
export const LiveWorkspaceContext = createContext<WorkspaceSnapshot | null>(null);

// `snapshot` as it is now, where a live workspace is given.
export function useLiveWorkspace(snapshot: WorkspaceSnapshot): WorkspaceSnapshot {
  return useContext(LiveWorkspaceContext) ?? snapshot;
}
