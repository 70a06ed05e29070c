import { createContext, useContext } from "react";
import type { WorkspaceSnapshot } from "../../state";
import type { StoreView } from "../../store/workspace_store";
import { use_live_workspace_view } from "../../store/use_workspace_store";

// Whether the views below read the workspace as the store has it now. The
// root view is drawn from the workspace's outline, which stays the same record
// while live events only add output; the views that show output read the
// store themselves, so a live event redraws them alone and the context's
// value never changes with it.
export const LiveWorkspaceContext = createContext(false);

const workspace = (view: StoreView) => view.state;

// `snapshot` as it is now, where the live workspace is given.
export function use_live_workspace(snapshot: WorkspaceSnapshot): WorkspaceSnapshot {
  return use_live_workspace_view(useContext(LiveWorkspaceContext), workspace) ?? snapshot;
}
