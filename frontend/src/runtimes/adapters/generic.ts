// Any command-line agent: one process per turn, its output shown as it came.

import { RUNTIME_TEXTS } from "../messages";
import { claude_permission_override } from "./claude";
import { first_separator, PLAIN_RECORD, type AgentRecord } from "./record";

export const GENERIC: AgentRecord = {
  ...PLAIN_RECORD,
  label: "Generic CLI / Harness",
  one_process_per_turn: true,
  prints_lines: true,
  launch_set_by_user: true,
  permission_override: claude_permission_override,
  reasoning_override: first_separator,
  default_permissions: () => ({ generic: { args: [] } }),
  effort_refusal: RUNTIME_TEXTS.effort_generic,
};

// A stored adapter name the page does not know: no particulars at all.
export const UNKNOWN: AgentRecord = {
  ...PLAIN_RECORD,
  label: "",
  permission_override: claude_permission_override,
  reasoning_override: first_separator,
  effort_refusal: RUNTIME_TEXTS.effort_unsupported,
};
