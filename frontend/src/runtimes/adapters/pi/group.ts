// Pi: the text and thinking deltas of an assistant message gather into one
// reply or reasoning item per content index, settled by the message's end;
// tool executions meet under their call id.

import { is_json_object, type JsonObject } from "../../../state";
import { integer_field, list_field, object_field, text_field } from "../../../output/record_fields";
import { tool_by_name } from "../../../output/classify_shared";
import { is_pi_failed_stop } from "./classify";
import type { Folder } from "../../../output/folder";
import { append_text, end_call, fold, fold_held, set_text, type Group, type Slots } from "../../../output/group_core";
import type { TraceEntry } from "../../../output/trace_types";

interface PiMessage {
  readonly start: TraceEntry | undefined;
  readonly slot: number | undefined;
  readonly items: Map<number, Group>;
}

const INCOMPLETE_STOPS = new Set(["error", "aborted", "length"]);

// The start a message holds back, with its slot, while it made no item.
function held_start(message: PiMessage): readonly [number, TraceEntry] | undefined {
  if (message.items.size > 0 || message.start === undefined || message.slot === undefined) return undefined;
  return [message.slot, message.start];
}

export class PiFolder implements Folder {
  private readonly messages = new Map<string, PiMessage>();
  private readonly calls = new Map<string, Group>();

  constructor(private readonly slots: Slots) {}

  // A message that made no item shows its start after all.
  private settle_message(member: string): void {
    const message = this.messages.get(member);
    if (message === undefined) return;
    this.messages.delete(member);
    const held = held_start(message);
    if (held !== undefined) this.slots.show(...held);
  }

  private item(member: string, entry: TraceEntry, index: number, thinking: boolean): Group {
    let message = this.messages.get(member);
    if (message === undefined) {
      message = { start: undefined, slot: undefined, items: new Map() };
      this.messages.set(member, message);
    }
    let item = message.items.get(index);
    if (item === undefined) {
      item = this.slots.open(thinking ? "reasoning" : "reply", entry, member, `${entry.id}:pi:${index}`);
      item.title = thinking ? "Reasoning" : "Agent response";
      if (message.start !== undefined) fold_held(item, message.start);
      message.items.set(index, item);
    }
    return item;
  }

  private message_end(entry: TraceEntry, message: JsonObject, member: string): boolean {
    const stop = text_field(message, "stopReason");
    const content = list_field(message, "content") ?? [];
    content.forEach((element, index) => {
      if (!is_json_object(element) || (element.type !== "text" && element.type !== "thinking")) return;
      const thinking = element.type === "thinking";
      const text = text_field(element, thinking ? "thinking" : "text");
      if (text.trim() === "" && this.messages.get(member)?.items.get(index) === undefined) return;
      const item = this.item(member, entry, index, thinking);
      set_text(item, text);
    });
    const items = [...(this.messages.get(member)?.items.values() ?? [])];
    for (const item of items) {
      item.status = item.kind === "reply" && INCOMPLETE_STOPS.has(stop) ? "incomplete" : "completed";
      if (!is_pi_failed_stop(stop)) fold(item, entry);
    }
    this.settle_message(member);
    return items.length > 0 && !is_pi_failed_stop(stop);
  }

  private tool_execution(entry: TraceEntry, record: JsonObject, type: string, member: string): boolean {
    const call_id = text_field(record, "toolCallId");
    if (call_id === "") return false;
    const key = `${member}\u0000${call_id}`;
    let call = this.calls.get(key);
    if (call === undefined) {
      call = this.slots.open("call", entry, member, entry.id, call_id);
      this.calls.set(key, call);
    }
    const tool = tool_by_name(text_field(record, "toolName"), record.args, true);
    call.category = tool.category;
    call.title = tool.title;
    call.summary = tool.summary;
    if (type === "tool_execution_start" && call.started_at === undefined) call.started_at = entry.timestamp;
    if (record.args !== undefined) call.input = record.args;
    if (type === "tool_execution_end") {
      call.output = record.result;
      end_call(call, record.isError === true ? "failed" : "completed", entry.timestamp);
    } else if (record.partialResult !== undefined && call.status === "running") {
      call.output = record.partialResult;
    }
    fold(call, entry);
    return true;
  }

  fold(entry: TraceEntry, record: JsonObject, member: string): boolean {
    const type = text_field(record, "type");
    const message = object_field(record, "message");
    const assistant = message?.role === "assistant";
    if (type === "message_start" && assistant) {
      this.settle_message(member);
      this.messages.set(member, { start: entry, slot: this.slots.hold(), items: new Map() });
      return true;
    }
    if (type === "message_update") {
      const event = object_field(record, "assistantMessageEvent");
      const index = integer_field(event, "contentIndex");
      const event_type = text_field(event, "type");
      if (index === undefined || (event_type !== "text_delta" && event_type !== "thinking_delta")) return false;
      const item = this.item(member, entry, index, event_type === "thinking_delta");
      append_text(item, text_field(event, "delta"));
      fold(item, entry);
      return true;
    }
    if (type === "message_end" && assistant) return this.message_end(entry, message, member);
    if (type.startsWith("tool_execution_")) return this.tool_execution(entry, record, type, member);
    return false;
  }

  other_event(entry: TraceEntry, member: string): void {
    if (entry.kind !== "stderr") this.settle_message(member);
  }

  finish(): void {
    for (const member of [...this.messages.keys()]) this.settle_message(member);
  }

  *held_starts(): Iterable<readonly [number, TraceEntry]> {
    for (const message of this.messages.values()) {
      const held = held_start(message);
      if (held !== undefined) yield held;
    }
  }
}
