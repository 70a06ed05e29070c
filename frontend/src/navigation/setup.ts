// When the window shows the setup page, and where it sends a person who
// chose to configure a runtime by hand.
import type { Page } from "./pages";

// The setup page shows when asked for, and in the desktop application while
// the workspace has no onboarding record, except on the settings page (the
// way out to configure a runtime by hand).
export function is_setup_shown(page: Page, desktop: boolean, has_onboarding: boolean): boolean {
  return page === "setup" || (desktop && !has_onboarding && page !== "settings");
}

// The settings page opened with its setup guide: at a runtime (none: at the
// runtimes), and at its models when asked.
export interface SetupGuideRequest {
  readonly runtimeId: string | null;
  readonly section: "runtime" | "models";
}
