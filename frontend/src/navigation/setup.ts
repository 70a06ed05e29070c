// When the window shows the setup page, and what leaving it for later keeps.
import { assign, type WorkspaceSnapshot } from "../state";
import type { Page } from "./pages";

// The setup page shows when asked for, and in the desktop application while
// the workspace has no onboarding record, except on the settings page (the
// way out to configure a runtime by hand).
export function is_setup_shown(page: Page, desktop: boolean, has_onboarding: boolean): boolean {
  return page === "setup" || (desktop && !has_onboarding && page !== "settings");
}

// "Set up later" on a first run: an onboarding record that says so, so the
// setup page no longer opens by itself. The settings stay as they are, and
// the import owns no runtime yet. A workspace that has a record keeps it.
export function defer_setup(snapshot: WorkspaceSnapshot, now: Date): WorkspaceSnapshot {
  if (snapshot.onboarding !== undefined) return snapshot;
  return assign(snapshot, {
    onboarding: { version: 1, completedAt: now.toISOString(), outcome: "deferred", managedRuntimes: [] },
  });
}
