// Pi's RPC records: assistant messages streamed per content block, tool
// execution and the end of the agent's loop.

import { is_json_object, type JsonObject } from "../../../state";
import type { BothTexts } from "../../../text/both_texts";
import {
  end_streaming, grown_block, put_output, remove_trailing_outputs, set_activity, set_content_block, upsert_output, type WorkingState,
} from "../../../output/output_state";
import { integer_field, list_field, object_field, text_field } from "../../../output/record_fields";

function is_assistant(record: JsonObject): boolean {
  return text_field(object_field(record, "message"), "role") === "assistant";
}

function start_message(state: WorkingState): string {
  state.claudeSequence += 1;
  state.activeClaudeKey = `pi:${state.claudeSequence}`;
  return state.activeClaudeKey;
}

function message_update(state: WorkingState, record: JsonObject, createdAt: string): void {
  const event = object_field(record, "assistantMessageEvent");
  const index = integer_field(event, "contentIndex");
  if (index === undefined) return;
  const key = state.activeClaudeKey ?? start_message(state);
  const type = text_field(event, "type");
  if (type !== "text_delta" && type !== "thinking_delta") return;
  const kind = type === "thinking_delta" ? "thinking" : "text";
  const block = grown_block(state.claudeBlocks.get(index), kind, text_field(event, "delta"));
  set_content_block(state, index, block);
  // Not blank once a piece was not, so the growing text is never read whole.
  if (block.shown) put_output(state, `${key}:${index}`, block.text, createdAt, true, kind === "thinking" ? "reasoning" : "message");
  if (kind === "thinking") set_activity(state, "waiting", "Thinking");
  else set_activity(state, "responding", "Generating response");
}

// The final content replaces what was streamed: blocks it lacks are removed.
// A message's blocks are the last outputs: its key is new when it starts and
// no other output is added until it ends.
function message_end(state: WorkingState, record: JsonObject, createdAt: string): void {
  const message = object_field(record, "message");
  const key = state.activeClaudeKey ?? start_message(state);
  const given = new Set<string>();
  (list_field(message, "content") ?? []).forEach((block, index) => {
    if (!is_json_object(block)) return;
    const type = text_field(block, "type");
    if (type !== "text" && type !== "thinking") return;
    const text = text_field(block, type === "text" ? "text" : "thinking");
    if (text.trim() === "") return;
    const output_key = `${key}:${index}`;
    upsert_output(state, output_key, text, createdAt, false, type === "thinking" ? "reasoning" : "message");
    given.add(output_key);
  });
  const prefix = `${key}:`;
  remove_trailing_outputs(state, (output) => output.key.startsWith(prefix), (output) => given.has(output.key));
  state.activeClaudeKey = undefined;
  state.claudeBlocks = new Map();
  if (text_field(message, "stopReason") === "error") set_activity(state, "waiting", "Pi request failed; finishing the turn");
  else set_activity(state, "waiting", "Response received; waiting for the next Pi step");
}

// "Attempt 1 of 3", and the error Pi retries after.
function retry_summary(record: JsonObject): BothTexts {
  const attempt = integer_field(record, "attempt") ?? 1;
  const most = integer_field(record, "maxAttempts");
  const error = text_field(record, "errorMessage");
  const tail = error === "" ? "" : ` · ${error}`;
  return most === undefined
    ? { zh: `第 ${attempt} 次重试${tail}`, en: `Attempt ${attempt}${tail}` }
    : { zh: `第 ${attempt} 次重试（共 ${most} 次）${tail}`, en: `Attempt ${attempt} of ${most}${tail}` };
}

export function parse_pi_record(state: WorkingState, record: JsonObject, createdAt: string): void {
  const type = text_field(record, "type");
  switch (type) {
    case "message_start":
      if (!is_assistant(record)) return;
      start_message(state);
      state.claudeBlocks = new Map();
      set_activity(state, "waiting", "Waiting for Pi output");
      return;
    case "message_update":
      message_update(state, record, createdAt);
      return;
    case "message_end":
      if (is_assistant(record)) message_end(state, record, createdAt);
      return;
    case "agent_end":
      end_streaming(state);
      set_activity(state, "waiting", "Pi tool loop ended; waiting for follow-up work");
      return;
    // Pi retries a failed model request on its own; the turn goes on.
    case "auto_retry_start":
      set_activity(state, "waiting", "Pi request failed; retrying", retry_summary(record));
      return;
    case "auto_retry_end":
      if (record.success !== true) set_activity(state, "waiting", "Pi request failed; finishing the turn");
      return;
  }
  if (type.startsWith("tool_execution_")) {
    const tool = text_field(record, "toolName");
    if (type === "tool_execution_end") set_activity(state, "waiting", "Tool returned; waiting for the next Pi step", tool);
    else set_activity(state, "tool", "Running tool", tool);
  }
}
