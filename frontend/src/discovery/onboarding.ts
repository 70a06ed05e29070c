// Recording the outcome of setup: one change of the workspace that merges the
// chosen runtimes and writes the onboarding record. Changes are serialised;
// when the save fails, what the change wrote is taken back as far as nobody
// changed it since, and the scan stays on screen for another try.

import { revert_value } from "../goals/commit";
import { assign, type OnboardingOutcome, type OnboardingRecord, type RuntimeConfig, type Update, type WorkspaceSnapshot } from "../state";
import { update_taking_back } from "../tasks/update_with_revert";
import { type Language, pick_text } from "../text/both_texts";
import { is_pristine_workspace, merge_discovered_runtimes, untouched_runtime_ids } from "./merge";
import { DISCOVERY_TEXTS } from "./messages";
import { empty_report, report_as_json, type DiscoveryReport } from "./report";

export interface OnboardingPorts {
  readonly update: Update;
  // The workspace now, or null before it is loaded.
  readonly snapshot: () => WorkspaceSnapshot | null;
  // The flag that serialises onboarding changes.
  readonly busy: () => boolean;
  readonly set_busy: (busy: boolean) => void;
  readonly now: () => Date;
  readonly new_id: () => string;
  readonly language: () => Language;
  readonly failure_message: (error: unknown) => string;
}

export interface OnboardingRequest {
  readonly outcome: OnboardingOutcome;
  // The report on screen, or null when no scan finished in this session.
  readonly report: DiscoveryReport | null;
  readonly selected: readonly string[];
  readonly requested_default: string | null;
  // Shows the failure of the save where the user made the choice.
  readonly show_error: (text: string) => void;
}

// The change itself: merged settings (on an import, or over a pristine
// workspace) and the new onboarding record.
export function onboarding_change(snapshot: WorkspaceSnapshot, request: Omit<OnboardingRequest, "show_error">, ports: Pick<OnboardingPorts, "now" | "new_id" | "language">): WorkspaceSnapshot {
  const now = ports.now();
  const before = snapshot.settings;
  const managed = snapshot.onboarding?.managedRuntimes ?? [];
  const untouched = untouched_runtime_ids(before, managed);
  const pristine = is_pristine_workspace(snapshot);
  const settings = request.outcome === "imported" || pristine
    ? merge_discovered_runtimes(before, {
      report: request.report ?? empty_report(now),
      selected: new Set(request.selected),
      requested_default: request.requested_default,
      pristine,
      managed,
      language: ports.language(),
      new_id: ports.new_id,
    })
    : before;
  const existed = new Set(before.runtimes.map((runtime) => runtime.id));
  const managed_now: RuntimeConfig[] = settings.runtimes.filter((runtime) => untouched.has(runtime.id) || !existed.has(runtime.id));
  const last_scan = request.report === null ? snapshot.onboarding?.lastScan : report_as_json(request.report);
  const onboarding: OnboardingRecord = {
    version: 1,
    completedAt: now.toISOString(),
    outcome: request.outcome,
    managedRuntimes: managed_now,
    ...(last_scan === undefined ? {} : { lastScan: last_scan }),
  };
  return assign(snapshot, { settings, onboarding });
}

// What a failed save puts back: the settings and record the change saw, in
// those parts that still hold what the change wrote.
export function take_back_settings(current: WorkspaceSnapshot, before: WorkspaceSnapshot, after: WorkspaceSnapshot): WorkspaceSnapshot {
  return assign(current, {
    settings: revert_value(current.settings, before.settings, after.settings) as WorkspaceSnapshot["settings"],
    onboarding: revert_value(current.onboarding, before.onboarding, after.onboarding) as OnboardingRecord | undefined,
  });
}

// True once the change is stored; false without a workspace, while another
// change runs, or when the save failed (after taking the change back).
export async function complete_onboarding(ports: OnboardingPorts, request: OnboardingRequest): Promise<boolean> {
  if (ports.snapshot() === null || ports.busy()) return false;
  ports.set_busy(true);
  try {
    await update_taking_back(ports.update, (snapshot) => onboarding_change(snapshot, request, ports), take_back_settings, () => undefined);
    return true;
  } catch (error) {
    request.show_error(pick_text(DISCOVERY_TEXTS.save_failed, ports.language()).replace("{error}", ports.failure_message(error)));
    return false;
  } finally {
    ports.set_busy(false);
  }
}
