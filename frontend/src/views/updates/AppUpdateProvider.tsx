import { createContext, useContext, useMemo, type ReactNode } from "react";
import type { UpdateInfo } from "../../shell/native_records";
import { use_app_update, type AppUpdate, type UpdateCommands } from "./use_app_update";
import { use_workspace_view } from "../../store/use_workspace_store";
import { loaded_of, use_can_apply_update } from "./update_blockers";

export interface AppUpdateView {
  readonly update: AppUpdate;
}


export const AppUpdateContext = createContext<AppUpdateView | null>(null);

export function use_app_update_view(): AppUpdateView | null {
  return useContext(AppUpdateContext);
}

// The update flow of the whole page, above its views: it checks by itself
// once the workspace is loaded, and the "App updates" section reads it. It
// redraws only for its own changes (a download's progress), never for the
// workspace's saves; the section follows what blocks an install itself.
export function AppUpdateProvider({ onAvailable, commands, desktop, children }: {
  onAvailable: (info: UpdateInfo) => void; commands?: UpdateCommands; desktop?: boolean; children: ReactNode;
}) {
  const loaded = use_workspace_view(loaded_of);
  const can_apply = use_can_apply_update();
  const update = use_app_update({ ready: loaded, canApplyUpdate: can_apply, onAvailable, commands, desktop });
  const view = useMemo(() => ({ update }), [update]);
  return <AppUpdateContext.Provider value={view}>{children}</AppUpdateContext.Provider>;
}
