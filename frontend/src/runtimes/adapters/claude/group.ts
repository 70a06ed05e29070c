// Claude Code: per member and sub-agent stream (`parent_tool_use_id`), the
// blocks of a streamed message become reply, reasoning and call items, which
// the message's final "assistant" record settles; tool results end their calls.

import { is_json_object, type JsonObject, type JsonValue } from "../../../state";
import { integer_field, object_field, text_field } from "../../../output/record_fields";
import { is_thinking_block, is_tool_use_block } from "./classify";
import { counts_as_failed, tool_by_name } from "../../../output/classify_shared";
import type { Folder } from "../../../output/folder";
import {
  append_text, close_group, end_call, fold, fold_held, merge_value, set_text, type Group, type Slots,
} from "../../../output/group_core";
import { can_be_complete, first_visible, last_visible, parse_json } from "../../../output/json_text";
import { CALL_NOTES } from "../../../output/trace_texts";
import type { TraceEntry } from "../../../output/trace_types";

const RESULT_BLOCKS = new Set(["tool_result", "web_search_tool_result", "web_fetch_tool_result"]);

interface Block {
  readonly group: Group | undefined;
  // A tool block's argument text as it streams in.
  raw: string;
}

interface ClaudeStream {
  readonly key: string;
  readonly member: string;
  message_id: string;
  start: TraceEntry | undefined;
  start_slot: number | undefined;
  blocks: Map<number, Block>;
  items: Group[];
}

// The start the stream holds back, with its slot, while no item took it in.
function held_start(stream: ClaudeStream): readonly [number, TraceEntry] | undefined {
  if (stream.start === undefined || stream.start_slot === undefined || stream.items.length > 0) return undefined;
  return [stream.start_slot, stream.start];
}

// A call's category, title and summary from its tool's name and input.
function name_tool(call: Group): void {
  if (call.tool_name === undefined) return;
  const tool = tool_by_name(call.tool_name, call.input, true);
  call.category = tool.category;
  call.title = tool.title;
  call.summary = tool.summary;
}

export class ClaudeFolder implements Folder {
  private readonly streams = new Map<string, ClaudeStream>();
  private readonly texts = new Map<string, Group>();
  private readonly calls = new Map<string, Group>();

  constructor(private readonly slots: Slots) {}

  private stream(member: string, record: JsonObject): ClaudeStream {
    const parent = text_field(record, "parent_tool_use_id");
    const key = `${member}\u0000${parent}`;
    let stream = this.streams.get(key);
    if (stream === undefined) {
      stream = { key, member, message_id: "", start: undefined, start_slot: undefined, blocks: new Map(), items: [] };
      this.streams.set(key, stream);
    }
    return stream;
  }

  // A message start that made no item is shown after all.
  private release_start(stream: ClaudeStream): void {
    const held = held_start(stream);
    if (held !== undefined) this.slots.show(...held);
    stream.start = undefined;
    stream.start_slot = undefined;
  }

  private adopt(stream: ClaudeStream, group: Group): void {
    if (stream.start !== undefined) fold_held(group, stream.start);
    if (!stream.items.includes(group)) stream.items.push(group);
  }

  private text_item(
    stream: ClaudeStream, entry: TraceEntry, message_id: string, index: number, thinking: boolean,
  ): Group {
    const key = `${stream.key}\u0000${message_id}\u0000${index}`;
    let group = this.texts.get(key);
    if (group === undefined) {
      group = this.slots.open(thinking ? "reasoning" : "reply", entry, stream.member);
      group.title = thinking ? "Reasoning" : "Generating response";
      this.texts.set(key, group);
    }
    this.adopt(stream, group);
    return group;
  }

  private tool_use(
    stream: ClaudeStream, entry: TraceEntry, block: JsonObject, preferred_id: string,
  ): Group | undefined {
    const id = text_field(block, "id");
    if (id === "") return undefined;
    const call = this.call(stream, entry, id, preferred_id);
    call.tool_name = text_field(block, "name");
    if (block.input !== undefined) call.input = merge_value(call.input, block.input);
    call.input_note = undefined;
    name_tool(call);
    call.started_at ??= entry.timestamp;
    return call;
  }

  private call(stream: ClaudeStream, entry: TraceEntry, id: string, preferred_id: string): Group {
    const key = `${stream.member}\u0000${id}`;
    let call = this.calls.get(key);
    if (call === undefined) {
      call = this.slots.open("call", entry, stream.member, preferred_id, id);
      call.turn = stream.key;
      this.calls.set(key, call);
    }
    this.adopt(stream, call);
    return call;
  }

  private tool_result(
    stream: ClaudeStream, entry: TraceEntry, block: JsonObject, block_type: string, preferred_id: string,
  ): Group | undefined {
    const id = text_field(block, "tool_use_id");
    if (id === "") return undefined;
    const opens = !this.calls.has(`${stream.member}\u0000${id}`);
    const call = this.call(stream, entry, id, preferred_id);
    if (opens) {
      call.category = block_type === "tool_result" ? "tool" : "web-search";
      call.title = block_type === "web_fetch_tool_result" ? "Read web page"
        : block_type === "web_search_tool_result" ? "Web search" : "Call tool";
    }
    const content = block.content;
    const failed = counts_as_failed(block)
      || (is_json_object(content) && content.type === `${block_type}_error`);
    call.output = content !== undefined ? content : block.output;
    end_call(call, failed ? "failed" : "completed", entry.timestamp);
    return call;
  }

  private argument_delta(call: Group, block: Block, partial: string): void {
    block.raw += partial;
    const raw = block.raw;
    const parsed = can_be_complete(first_visible(raw), last_visible(raw)) ? parse_json(raw) : undefined;
    if (parsed?.ok === true) {
      call.input = parsed.value;
      call.input_note = undefined;
      name_tool(call);
    } else {
      call.input = raw;
      call.input_note = CALL_NOTES.partialArguments.en;
    }
  }

  private stream_event(stream: ClaudeStream, entry: TraceEntry, event: JsonObject): boolean {
    const type = text_field(event, "type");
    const index = integer_field(event, "index");
    switch (type) {
      case "message_start": {
        this.release_start(stream);
        stream.blocks = new Map();
        stream.items = [];
        stream.message_id = text_field(object_field(event, "message"), "id") || entry.id;
        stream.start = entry;
        stream.start_slot = this.slots.hold();
        return true;
      }
      case "content_block_start": {
        const block = object_field(event, "content_block");
        if (block === undefined || index === undefined) return false;
        const block_type = text_field(block, "type");
        let group: Group | undefined;
        if (is_thinking_block(block_type)) {
          group = this.text_item(stream, entry, stream.message_id, index, true);
          set_text(group, text_field(block, "thinking"));
        } else if (block_type === "text") {
          group = this.text_item(stream, entry, stream.message_id, index, false);
          set_text(group, text_field(block, "text"));
        } else if (is_tool_use_block(block_type)) {
          group = this.tool_use(stream, entry, block, entry.id);
        } else if (RESULT_BLOCKS.has(block_type)) {
          group = this.tool_result(stream, entry, block, block_type, entry.id);
        }
        stream.blocks.set(index, { group, raw: "" });
        if (group === undefined) return false;
        fold(group, entry);
        return true;
      }
      case "content_block_delta": {
        if (index === undefined) return false;
        const delta = object_field(event, "delta");
        const delta_type = text_field(delta, "type");
        let block = stream.blocks.get(index);
        if (block === undefined && (delta_type === "text_delta" || delta_type === "thinking_delta")) {
          block = { group: this.text_item(stream, entry, stream.message_id, index, delta_type === "thinking_delta"), raw: "" };
          stream.blocks.set(index, block);
        }
        const group = block?.group;
        if (block === undefined || group === undefined) return false;
        if (delta_type === "text_delta" && group.kind === "reply") append_text(group, text_field(delta, "text"));
        else if (delta_type === "thinking_delta" && group.kind === "reasoning") append_text(group, text_field(delta, "thinking"));
        else if (delta_type === "input_json_delta" && group.kind === "call") {
          this.argument_delta(group, block, text_field(delta, "partial_json"));
        }
        fold(group, entry);
        return true;
      }
      case "content_block_stop": {
        const group = index === undefined ? undefined : stream.blocks.get(index)?.group;
        if (index !== undefined) stream.blocks.delete(index);
        if (group === undefined) return false;
        if (group.kind !== "call" && group.status === "running") group.status = "completed";
        fold(group, entry);
        return true;
      }
      case "message_delta":
      case "message_stop": {
        if (stream.items.length === 0) {
          if (type === "message_stop") this.release_start(stream);
          return false;
        }
        for (const group of stream.items) {
          if (type === "message_stop" && group.kind !== "call" && group.status === "running") group.status = "completed";
          fold(group, entry);
        }
        if (type === "message_stop") this.release_start(stream);
        return true;
      }
    }
    return false;
  }

  // An "assistant" or "user" record: its elements settle what was streamed.
  private message_record(stream: ClaudeStream, entry: TraceEntry, record: JsonObject, assistant: boolean): boolean {
    const message = object_field(record, "message");
    const content: JsonValue | undefined = message?.content;
    const elements: readonly JsonValue[] = typeof content === "string"
      ? [{ type: "text", text: content }]
      : Array.isArray(content) ? (content as readonly JsonValue[]) : [];
    const message_id = text_field(message, "id") || stream.message_id || entry.id;
    const tools = elements.filter((element) => is_json_object(element)
      && (is_tool_use_block(text_field(element, "type")) || RESULT_BLOCKS.has(text_field(element, "type")))).length;
    let folded = false;
    let shown = false;
    elements.forEach((element, index) => {
      if (!is_json_object(element)) return;
      const type = text_field(element, "type");
      const preferred_id = tools > 1 ? `${entry.id}:tool:${index}` : entry.id;
      let group: Group | undefined;
      if (assistant && (is_thinking_block(type) || type === "text")) {
        group = this.text_item(stream, entry, message_id, index, type !== "text");
        set_text(group, text_field(element, type === "text" ? "text" : "thinking"));
        group.status = "completed";
      } else if (assistant && is_tool_use_block(type)) {
        group = this.tool_use(stream, entry, element, preferred_id);
        if (group === undefined) shown = true;
      } else if (RESULT_BLOCKS.has(type)) {
        group = this.tool_result(stream, entry, element, type, preferred_id);
        if (group === undefined) shown = true;
      }
      if (group === undefined) return;
      fold(group, entry);
      folded = true;
    });
    return folded && !shown;
  }

  fold(entry: TraceEntry, record: JsonObject, member: string): boolean {
    const type = text_field(record, "type");
    const stream = this.stream(member, record);
    switch (type) {
      case "stream_event": {
        const event = object_field(record, "event");
        return event !== undefined && this.stream_event(stream, entry, event);
      }
      case "assistant":
      case "user":
        return this.message_record(stream, entry, record, type === "assistant");
      case "system": {
        if (record.subtype !== "thinking_tokens") return false;
        const reasoning = [...stream.items].reverse().find((group) => group.kind === "reasoning" && group.status === "running");
        if (reasoning === undefined) return false;
        const tokens = record.estimated_tokens;
        if (typeof tokens === "number") reasoning.estimated_tokens = tokens;
        fold(reasoning, entry);
        return true;
      }
      case "result": {
        const failed = counts_as_failed(record) || text_field(record, "subtype").startsWith("error");
        for (const call of this.calls.values()) {
          if (call.turn === stream.key) close_group(call, failed ? "failed" : "interrupted", undefined);
        }
        return false;
      }
    }
    return false;
  }

  other_event(entry: TraceEntry, member: string): void {
    if (entry.kind === "stderr") return;
    for (const stream of this.streams.values()) if (stream.member === member) this.release_start(stream);
  }

  finish(): void {
    for (const stream of this.streams.values()) this.release_start(stream);
  }

  *held_starts(): Iterable<readonly [number, TraceEntry]> {
    for (const stream of this.streams.values()) {
      const held = held_start(stream);
      if (held !== undefined) yield held;
    }
  }
}
