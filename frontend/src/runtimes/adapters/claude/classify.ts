// Claude Code's stream-json records. The stream remembers the blocks of the
// message being streamed and the names of the tools it used, so deltas and
// results can say which tool they belong to.

import { is_json_object, type JsonObject, type JsonValue } from "../../../state";
import {
  classification, counts_as_failed, join_summary, PHASES, runtime_error, tool_by_name, type_path, unclassified,
  with_phase,
} from "../../../output/classify_shared";
import { integer_field, object_field, text_field } from "../../../output/record_fields";
import type { TraceStreamState } from "../../../output/stream_state";
import type { TraceClassification } from "../../../output/trace_types";

const TOOL_USE_BLOCKS = new Set(["tool_use", "server_tool_use"]);
const THINKING_BLOCKS = new Set(["thinking", "redacted_thinking"]);

export function is_tool_use_block(type: string): boolean {
  return TOOL_USE_BLOCKS.has(type);
}

export function is_thinking_block(type: string): boolean {
  return THINKING_BLOCKS.has(type);
}

function stream_event(event: JsonObject, state: TraceStreamState): TraceClassification {
  const type = text_field(event, "type");
  const path = type_path("stream_event", type);
  const index = integer_field(event, "index");
  switch (type) {
    case "message_start":
      state.blocks.clear();
      return with_phase("message", "Generating response", PHASES.started, path, undefined);
    case "message_stop":
      return with_phase("message", "Generating response", PHASES.completed, path, undefined);
    case "message_delta":
      return with_phase("message", "Response status", PHASES.progress, path,
        join_summary(text_field(object_field(event, "delta"), "stop_reason")));
    case "error":
      return runtime_error(event, path);
    case "content_block_start": {
      const block = object_field(event, "content_block");
      if (block === undefined) break;
      const block_type = text_field(block, "type");
      const name = text_field(block, "name");
      if (index !== undefined) state.blocks.set(index, { type: block_type, name });
      const block_path = type_path(path, block_type);
      if (block_type === "text") {
        return with_phase("message", "Generating response", PHASES.started, block_path, join_summary(text_field(block, "text")));
      }
      if (is_thinking_block(block_type)) return with_phase("reasoning", "Reasoning status", PHASES.started, block_path, undefined);
      if (is_tool_use_block(block_type)) {
        const id = text_field(block, "id");
        if (id !== "") state.tools.set(id, name);
        const tool = tool_by_name(name, block.input);
        return with_phase(tool.category, tool.title, PHASES.started, block_path, tool.summary);
      }
      return unclassified({ type: block_type }, block_path);
    }
    case "content_block_delta": {
      const delta = object_field(event, "delta");
      const delta_type = text_field(delta, "type");
      const delta_path = type_path(path, delta_type);
      const block = index === undefined ? undefined : state.blocks.get(index);
      if (delta_type === "thinking_delta" || delta_type === "signature_delta" || (block !== undefined && is_thinking_block(block.type))) {
        return with_phase("reasoning", "Reasoning status", PHASES.progress, delta_path, undefined);
      }
      if (delta_type === "text_delta") {
        return with_phase("message", "Generating response", PHASES.progress, delta_path, join_summary(text_field(delta, "text")));
      }
      if (delta_type === "input_json_delta") {
        return with_phase("tool", "Tool arguments", PHASES.progress, delta_path, join_summary(block?.name));
      }
      return unclassified({ type: delta_type }, delta_path);
    }
    case "content_block_stop": {
      const block = index === undefined ? undefined : state.blocks.get(index);
      const block_path = block === undefined ? path : type_path(path, block.type);
      if (block?.type === "text") return with_phase("message", "Response segment", PHASES.completed, block_path, undefined);
      if (block !== undefined && is_thinking_block(block.type)) {
        return with_phase("reasoning", "Reasoning status", PHASES.completed, block_path, undefined);
      }
      if (block !== undefined && is_tool_use_block(block.type)) {
        return with_phase("tool", "Tool arguments", PHASES.completed, block_path, join_summary(block.name));
      }
      return with_phase("unknown", "Content segment", PHASES.completed, block_path, undefined);
    }
  }
  return unclassified(event, path);
}

function blocks_of(content: JsonValue | undefined): readonly JsonObject[] {
  return Array.isArray(content) ? (content as readonly JsonValue[]).filter(is_json_object) : [];
}

// The text of a message: its content when that is text, else the texts of its
// text blocks joined by a blank.
export function message_text(content: JsonValue | undefined): string {
  if (typeof content === "string") return content;
  return blocks_of(content).filter((block) => block.type === "text").map((block) => text_field(block, "text")).join(" ");
}

function message_record(record: JsonObject, type: "assistant" | "user", state: TraceStreamState): TraceClassification {
  const content = object_field(record, "message")?.content;
  const blocks = blocks_of(content);
  const uses = blocks.filter((block) => is_tool_use_block(text_field(block, "type")));
  if (uses.length > 0) {
    for (const use of uses) {
      const id = text_field(use, "id");
      if (id !== "") state.tools.set(id, text_field(use, "name"));
    }
    const tool = tool_by_name(text_field(uses[0], "name"), uses[0].input);
    return with_phase(tool.category, tool.title, PHASES.started, type_path(type, "tool_use"), tool.summary);
  }
  const results = blocks.filter((block) => block.type === "tool_result");
  if (results.length > 0) {
    const failed = results.some((result) => counts_as_failed(result));
    const names = results.map((result) => state.tools.get(text_field(result, "tool_use_id")));
    return with_phase("tool", "Tool result", failed ? PHASES.failed : PHASES.completed, type_path(type, "tool_result"),
      join_summary(...names));
  }
  const text = message_text(content);
  if (text.trim() === "" && blocks.some((block) => is_thinking_block(text_field(block, "type")))) {
    return with_phase("reasoning", "Reasoning status", PHASES.completed, type_path(type, "thinking"), undefined);
  }
  const title = type === "assistant" ? "Agent response" : "User message";
  return with_phase("message", title, PHASES.completed, type, join_summary(text));
}

export function classify_claude(record: JsonObject, state: TraceStreamState): TraceClassification {
  const type = text_field(record, "type");
  switch (type) {
    case "stream_event": {
      const event = object_field(record, "event");
      return event === undefined ? unclassified(record) : stream_event(event, state);
    }
    case "assistant":
    case "user":
      return message_record(record, type, state);
    case "system": {
      const subtype = text_field(record, "subtype");
      const path = subtype === "" ? "system" : type_path("system", subtype);
      const summary = join_summary(text_field(record, "model"));
      return subtype === "init"
        ? with_phase("session", "Initialize session", PHASES.started, path, summary)
        : classification("session", "Session status", undefined, "neutral", path, summary);
    }
    case "result": {
      const subtype = text_field(record, "subtype");
      const failed = counts_as_failed(record) || subtype.startsWith("error");
      return with_phase("result", "Run result", failed ? PHASES.failed : PHASES.completed,
        subtype === "" ? "result" : type_path("result", subtype), join_summary(text_field(record, "result")));
    }
    case "error":
      return runtime_error(record, "error");
  }
  return unclassified(record);
}
