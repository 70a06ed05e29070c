// How each runtime state reads and looks on the setup page.

import type { RuntimeStatus } from "../../discovery/setup_choices";
import { KNOWN_RUNTIMES } from "../../state/known_runtimes";
import type { BothTexts } from "../../text/both_texts";
import type { BadgeTone } from "../ui";
import { SETUP_TEXTS as T } from "./setup_texts";

export const STATUS_VIEW: Readonly<Record<RuntimeStatus | "scanning" | "pending", { text: BothTexts; tone: BadgeTone }>> = {
  found: { text: T.status_found, tone: "success" },
  version_failed: { text: T.status_version_failed, tone: "warning" },
  launch_options_needed: { text: T.status_launch_options_needed, tone: "warning" },
  not_found: { text: T.status_not_found, tone: "neutral" },
  scanning: { text: T.status_scanning, tone: "accent" },
  pending: { text: T.status_pending, tone: "neutral" },
};

// The checks shown before a report arrives.
export const EXPECTED_CHECKS: readonly { id: string; name: string }[] = KNOWN_RUNTIMES
  .flatMap(({ id, name, setup_check }) => (setup_check === undefined ? [] : [{ id, name, place: setup_check }]))
  .sort((a, b) => a.place - b.place)
  .map(({ id, name }) => ({ id, name }));
