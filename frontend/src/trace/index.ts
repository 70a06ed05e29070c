// The trace of a task: whole, classified output lines and the items the run
// inspector groups them into.

export { run_trace_items, runs_in_event_order, trace_item_parts, trace_items_for_run, type RunEvents } from "./cache";
export { classify_output_record } from "./classify";
export { build_entries, build_trace_entries } from "./entries";
export { group_trace_items } from "./group";
export { new_stream_state, type TraceStreamState } from "../output/stream_state";
export { localize_note, localize_phase, localize_title } from "../output/trace_texts";
export * from "../output/trace_types";
export { call_seconds, COLOUR_LIMITS, display_data, format_duration, json_tokens, type DataDisplay, type JsonToken } from "./display";
