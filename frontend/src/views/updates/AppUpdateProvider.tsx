import { createContext, useContext, useMemo, type ReactNode } from "react";
import type { UpdateInfo } from "../../shell/native_records";
import { use_app_update, type AppUpdate, type UpdateCommands } from "./use_app_update";
import { use_update_blockers, type UpdateBlockers } from "./update_blockers";

export interface AppUpdateView {
  readonly update: AppUpdate;
  readonly blockers: UpdateBlockers;
}

export const AppUpdateContext = createContext<AppUpdateView | null>(null);

export function use_app_update_view(): AppUpdateView | null {
  return useContext(AppUpdateContext);
}

// The update flow of the whole page, above its views: it checks by itself
// once the workspace is loaded, and the "App updates" section reads it. Its
// own redraws (a save, a download's progress) reach only that section.
export function AppUpdateProvider({ onAvailable, commands, desktop, children }: {
  onAvailable: (info: UpdateInfo) => void; commands?: UpdateCommands; desktop?: boolean; children: ReactNode;
}) {
  const { blockers, can_apply } = use_update_blockers();
  const update = use_app_update({ ready: blockers.loaded, canApplyUpdate: can_apply, onAvailable, commands, desktop });
  const view = useMemo(() => ({ update, blockers }), [update, blockers]);
  return <AppUpdateContext.Provider value={view}>{children}</AppUpdateContext.Provider>;
}
