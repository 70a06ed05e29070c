// Runtime events and agent output: parsing a member's output, applying events
// to the workspace, and the activity a run shows.

export * from "../output/activity";
export { apply_runtime_event, apply_runtime_events, latest_run_status, merge_trace_events } from "./apply_event";
export { compact_events, EventNames } from "./compact_events";
export { events_of_rows, type EventRow, type EventRows } from "./event_rows";
export { normalize_codex_item, type NormalizedCodexItem } from "../runtimes/adapters/codex/output";
export {
  advance_member_output, build_member_output_state, HistoryOutputBuilder, member_output_state, member_outputs, member_session_id,
} from "./member_output";
export {
  copy_output_state, new_output_state, pending_text,
  type ContentBlock, type MemberOutput, type MemberOutputState, type WorkingState,
} from "../output/output_state";
export { dispatch_output_line, parse_runtime_output, PENDING_LINE_LIMIT } from "./parse_output";
export { reconcile_active_turns, type LiveTurn } from "./reconcile";
export { summarize_run_activity } from "./run_activity";
