// Kimi: message chunks run together into one reply until anything else of the
// member arrives; tool calls and their updates meet under their call id.

import type { JsonObject } from "../../../state";
import { object_field, text_field } from "../../../output/record_fields";
import type { Folder } from "../../../output/folder";
import { append_text, end_call, fold, merge_value, type Group, type Slots } from "../../../output/group_core";
import type { StreamStatus, TraceEntry } from "../../../output/trace_types";

function reply_end(entry: TraceEntry): StreamStatus {
  switch (entry.kind) {
    case "completed": return "completed";
    case "stopped": return "stopped";
    case "failed": return "incomplete";
    default: return "received";
  }
}

export class KimiFolder implements Folder {
  private readonly open_replies = new Map<string, Group>();
  private readonly calls = new Map<string, Group>();

  constructor(private readonly slots: Slots) {}

  private close_reply(member: string, status: StreamStatus): void {
    const reply = this.open_replies.get(member);
    if (reply === undefined) return;
    if (reply.status === "running") reply.status = status;
    this.open_replies.delete(member);
  }

  other_event(entry: TraceEntry, member: string): void {
    this.close_reply(member, reply_end(entry));
  }

  fold(entry: TraceEntry, record: JsonObject, member: string): boolean {
    const type = text_field(record, "type");
    const update = type === "kimi.acp.update" ? object_field(record, "update") : undefined;
    const session_update = text_field(update, "sessionUpdate");
    const content = object_field(update, "content");
    if (session_update === "agent_message_chunk" && content?.type === "text" && typeof content.text === "string") {
      let reply = this.open_replies.get(member);
      if (reply === undefined) {
        reply = this.slots.open("reply", entry, member);
        this.open_replies.set(member, reply);
      }
      append_text(reply, content.text);
      fold(reply, entry);
      return true;
    }
    const stop = type === "kimi.prompt_completed" ? (record.stopReason === "end_turn" ? "completed" : "incomplete") : "received";
    this.close_reply(member, stop);
    const call_id = text_field(update, "toolCallId");
    if (update === undefined || call_id === "" || (session_update !== "tool_call" && session_update !== "tool_call_update")) {
      return false;
    }
    const key = `${member}\u0000${call_id}`;
    let call = this.calls.get(key);
    if (call === undefined) {
      call = this.slots.open("call", entry, member, entry.id, call_id);
      this.calls.set(key, call);
    }
    if (session_update === "tool_call" && call.started_at === undefined) call.started_at = entry.timestamp;
    if (entry.summary !== undefined) call.summary = entry.summary;
    if (typeof update.kind === "string") call.category = entry.category;
    if (update.rawInput !== undefined && update.rawInput !== null) call.input = merge_value(call.input, update.rawInput);
    if (update.rawOutput !== undefined && update.rawOutput !== null) call.output = update.rawOutput;
    else if (Array.isArray(update.content) && update.content.length > 0) call.output = update.content;
    if (update.status === "completed" || update.status === "failed") end_call(call, update.status, entry.timestamp);
    fold(call, entry);
    return true;
  }

  finish(): void {}

  held_starts(): Iterable<readonly [number, TraceEntry]> {
    return [];
  }
}
