// Kimi CLI: it takes no launch arguments and no model of its own choosing;
// its levels are those the model entry records; its session comes in a
// record of its own, and a tool call's update names the files it touches.

import { is_json_object } from "../../../state";
import { RUNTIME_TEXTS } from "../../messages";
import { claude_permission_override } from "../claude";
import { first_separator, PLAIN_RECORD, type AgentRecord } from "../record";
import { classify_kimi } from "./classify";
import { KimiFolder } from "./group";
import { parse_kimi_record } from "./output";

const KIMI_MODES: readonly unknown[] = ["auto", "manual"];

export const KIMI: AgentRecord = {
  ...PLAIN_RECORD,
  label: "Kimi Code CLI · ACP",
  session_of: (record) => (record.type === "kimi.session" ? record.sessionId : undefined),
  call_locations: (record) => (record.type === "kimi.acp.update" && is_json_object(record.update) ? record.update.locations : undefined),
  // Without a list of its own, as on the native side, the common one applies.
  permission_override: claude_permission_override,
  reasoning_override: first_separator,
  check_arguments: (args) => (args.length > 0 ? RUNTIME_TEXTS.kimi_arguments : undefined),
  default_permissions: () => ({ kimi: { mode: "auto" } }),
  offered_efforts: (_model_id, listed) => listed ?? [],
  effort_refusal: RUNTIME_TEXTS.effort_unsupported,
  needs_model: true,
  // Its levels are per runtime only: a shared list would offer them to others.
  discovered_efforts: { by_runtime: true, shared: false, shared_when_new: false },
  read_output: parse_kimi_record,
  classify: (record) => classify_kimi(record),
  trace_folder: (slots) => new KimiFolder(slots),
  check_permission_profile: (profile) => (KIMI_MODES.includes(profile.mode) ? undefined : RUNTIME_TEXTS.kimi_mode),
  // Every tool call waits for the person's approval.
  assistant_restriction: { args: [], permissions: { kimi: { mode: "manual" } } },
};
