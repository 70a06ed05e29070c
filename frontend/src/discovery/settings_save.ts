// Saving the settings page's draft: one change that replaces the settings
// (the appearance values stay as the store has them, since they save by
// themselves) and, once some runtime can run, records the onboarding as
// configured. When the save fails, what the change wrote is taken back as
// far as nobody changed it since, and the failure is passed on.

import { is_runtime_usable } from "../runtimes/permissions";
import { with_appearance_of } from "../runtimes/settings_draft";
import { assign, type Update, type WorkspaceSettings, type WorkspaceSnapshot } from "../state";
import { update_taking_back } from "../tasks/update_with_revert";
import { take_back_settings } from "./onboarding";

export function settings_change(snapshot: WorkspaceSnapshot, settings: WorkspaceSettings): WorkspaceSnapshot {
  const stored = with_appearance_of(settings, snapshot.settings);
  const { onboarding } = snapshot;
  const configured = onboarding !== undefined && stored.runtimes.some(is_runtime_usable);
  return assign(snapshot, { settings: stored, ...(configured ? { onboarding: assign(onboarding, { outcome: "configured" }) } : {}) });
}

export async function save_settings(update: Update, settings: WorkspaceSettings): Promise<void> {
  await update_taking_back(update, (snapshot) => settings_change(snapshot, settings), take_back_settings, () => undefined);
}
