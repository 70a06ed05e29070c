// Claude Code's stream-json records: partial messages streamed block by block,
// whole assistant messages, tool results and the turn's final result.

import { is_json_object, type JsonObject, type JsonValue } from "../../../state";
import {
  content_block, end_streaming, find_output, find_reply, grown_block, normalize_text, put_output, repeats_replies, set_activity,
  set_content_block, upsert_output, type WorkingState,
} from "../../../output/output_state";
import { integer_field, list_field, object_field, text_field } from "../../../output/record_fields";

const WEB_TOOLS = new Set(["WebSearch", "WebFetch", "web_search", "web_fetch"]);

function tool_activity(state: WorkingState, name: string): void {
  if (WEB_TOOLS.has(name)) set_activity(state, "web-search", "Searching the web", name);
  else set_activity(state, "tool", "Calling tool", name);
}

function is_tool_block(block: JsonObject | undefined): boolean {
  const type = text_field(block, "type");
  return type === "tool_use" || type === "server_tool_use";
}

function flush_reply(state: WorkingState, createdAt: string, streaming: boolean): void {
  if (state.activeClaudeKey === undefined) return;
  const indices = [...state.claudeBlocks.keys()].sort((a, b) => a - b);
  const texts: string[] = [];
  let shown = false;
  for (const index of indices) {
    const block = state.claudeBlocks.get(index);
    if (block?.type !== "text") continue;
    texts.push(block.text);
    shown ||= block.shown;
  }
  // Blank texts make no output; a growing text is never read whole to tell.
  if (shown) put_output(state, state.activeClaudeKey, texts.length === 1 ? texts[0] : texts.join("\n\n"), createdAt, streaming);
}

function flush_thinking(state: WorkingState, index: number, createdAt: string, streaming: boolean): void {
  const block = state.claudeBlocks.get(index);
  if (state.activeClaudeKey === undefined || block?.type !== "thinking" || !block.shown) return;
  put_output(state, `${state.activeClaudeKey}:reasoning:${index}`, block.text, createdAt, streaming, "reasoning");
}

function stream_event(state: WorkingState, event: JsonObject, createdAt: string): void {
  switch (text_field(event, "type")) {
    case "message_start": {
      const id = text_field(object_field(event, "message"), "id");
      if (id !== "") state.activeClaudeKey = `claude:${id}`;
      else {
        state.claudeSequence += 1;
        state.activeClaudeKey = `claude:stream-${state.claudeSequence}`;
      }
      state.claudeBlocks = new Map();
      set_activity(state, "waiting", "Waiting for runtime output");
      return;
    }
    case "content_block_start": {
      const index = integer_field(event, "index");
      const block = object_field(event, "content_block");
      if (index === undefined || block === undefined) return;
      const type = text_field(block, "type");
      const text = type === "text" ? text_field(block, "text") : type === "thinking" ? text_field(block, "thinking") : "";
      set_content_block(state, index, content_block(type, text));
      if (type === "text") {
        flush_reply(state, createdAt, true);
        set_activity(state, "responding", "Generating response");
      } else if (type === "thinking") {
        flush_thinking(state, index, createdAt, true);
        set_activity(state, "waiting", "Thinking");
      } else if (is_tool_block(block)) {
        tool_activity(state, text_field(block, "name"));
      }
      return;
    }
    case "content_block_delta": {
      const index = integer_field(event, "index");
      const delta = object_field(event, "delta");
      const block = index === undefined ? undefined : state.claudeBlocks.get(index);
      if (index === undefined || block === undefined) return;
      const delta_type = text_field(delta, "type");
      if (delta_type === "text_delta" && block.type === "text") {
        set_content_block(state, index, grown_block(block, "text", text_field(delta, "text")));
        flush_reply(state, createdAt, true);
        set_activity(state, "responding", "Generating response");
      } else if (delta_type === "thinking_delta" && block.type === "thinking") {
        set_content_block(state, index, grown_block(block, "thinking", text_field(delta, "thinking")));
        flush_thinking(state, index, createdAt, true);
        set_activity(state, "waiting", "Thinking");
      }
      return;
    }
    case "content_block_stop": {
      const index = integer_field(event, "index");
      if (index !== undefined) flush_thinking(state, index, createdAt, false);
      return;
    }
    case "message_stop":
      flush_reply(state, createdAt, false);
      set_activity(state, "waiting", "Waiting for the next runtime step");
      return;
  }
}

function assistant(state: WorkingState, record: JsonObject, createdAt: string): void {
  const message = object_field(record, "message");
  const content: JsonValue | undefined = message?.content;
  // Indices count every element of the content, so block i names the same
  // block as in the streamed message.
  const elements = Array.isArray(content) ? (content as readonly JsonValue[]) : undefined;
  const blocks = elements?.map((element) => (is_json_object(element) ? element : undefined));
  const reply = blocks
    ? blocks.filter((block) => text_field(block, "type") === "text").map((block) => text_field(block, "text"))
      .filter((text) => text !== "").join("\n\n")
    : typeof content === "string" ? content : "";

  // Found only when the record writes an output: a message without an id is
  // matched against every reply so far, and a record that only calls a tool writes none.
  let found: string | undefined;
  const key = (): string => {
    if (found !== undefined) return found;
    const message_id = text_field(message, "id");
    if (message_id !== "") return (found = `claude:${message_id}`);
    const normalized = normalize_text(reply);
    const same = find_reply(state.outputs, normalized);
    const uuid = text_field(record, "uuid");
    return (found = same?.key ?? `claude:${uuid !== "" ? uuid : normalized}`);
  };
  const writes = (text: string) => text.trim() !== "";

  if (blocks) {
    let reply_written = false;
    blocks.forEach((block, index) => {
      const type = text_field(block, "type");
      if (type === "thinking") {
        const thinking = text_field(block, "thinking");
        if (writes(thinking)) upsert_output(state, `${key()}:reasoning:${index}`, thinking, createdAt, false, "reasoning");
      } else if (type === "text" && !reply_written) {
        reply_written = true;
        if (writes(reply)) upsert_output(state, key(), reply, createdAt, false);
      }
    });
  } else if (writes(reply)) {
    upsert_output(state, key(), reply, createdAt, false);
  }

  const tool = blocks?.find((block) => block !== undefined && is_tool_block(block));
  if (tool) tool_activity(state, text_field(tool, "name"));
  else if (reply.trim() !== "") set_activity(state, "waiting", "Response received; waiting for the next runtime step");
}

function result(state: WorkingState, record: JsonObject, createdAt: string): void {
  const text = text_field(record, "result");
  const normalized = normalize_text(text);
  if (!repeats_replies(text, state.outputs)) {
    const active = state.activeClaudeKey === undefined ? undefined : find_output(state, state.activeClaudeKey);
    if (active !== undefined && text.startsWith(active.text)) {
      upsert_output(state, active.key, text, createdAt, true);
    } else {
      const uuid = text_field(record, "uuid");
      upsert_output(state, `result:${uuid !== "" ? uuid : normalized}`, text, createdAt, false);
    }
  }
  end_streaming(state);
  if (record.is_error === true) set_activity(state, "waiting", "Runtime error; finishing the turn");
  else set_activity(state, "waiting", "Response complete; finishing the turn");
}

export function parse_claude_record(state: WorkingState, record: JsonObject, createdAt: string): void {
  switch (text_field(record, "type")) {
    case "stream_event": {
      const event = object_field(record, "event");
      if (event) stream_event(state, event, createdAt);
      return;
    }
    case "assistant":
      assistant(state, record, createdAt);
      return;
    case "user": {
      const content = list_field(object_field(record, "message"), "content");
      if (content?.some((block) => is_json_object(block) && text_field(block, "type") === "tool_result")) {
        set_activity(state, "waiting", "Tool returned; waiting for the next runtime step");
      }
      return;
    }
    case "result":
      result(state, record, createdAt);
      return;
  }
}
