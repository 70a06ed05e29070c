// Codex: replies, reasoning summaries and tool calls meet under their item id
// within the member's current thread and turn; a turn's end settles what the
// turn left open.

import { is_json_object, type JsonObject, type JsonValue } from "../../../state";
import { normalize_codex_item, type NormalizedCodexItem } from "./output";
import { integer_field, list_field, object_field, text_field } from "../../../output/record_fields";
import { counts_as_failed, join_summary } from "../../../output/classify_shared";
import type { Folder } from "../../../output/folder";
import {
  append_text, close_group, end_call, fold, merge_value, set_text, type Closing, type Group, type Slots,
} from "../../../output/group_core";
import type { TraceEntry } from "../../../output/trace_types";

const TURN_ENDS = new Set(["turn.completed", "turn.failed", "codex.app_server.turn_completed"]);
const CALL_CATEGORIES = new Set(["web-search", "command", "file-change", "tool"]);
const OUTPUT_FIELDS = [
  "aggregated_output", "stdout", "stderr", "output", "result", "results", "error", "exit_code", "exitCode",
  "agents_states", "contentItems", "success",
];

interface Position {
  thread: string;
  turn: string;
}

function pick(item: JsonObject, keys: readonly string[]): JsonObject | undefined {
  const picked: Record<string, JsonValue> = {};
  let any = false;
  for (const key of keys) {
    if (item[key] !== undefined) {
      picked[key] = item[key];
      any = true;
    }
  }
  return any ? picked : undefined;
}

export function codex_call_input(item: JsonObject): JsonValue | undefined {
  switch (text_field(item, "type")) {
    case "web_search": {
      const input: Record<string, JsonValue> = {};
      if (item.query !== undefined) input.query = item.query;
      const action = item.action;
      if (action !== undefined && !(is_json_object(action) && action.type === "other")) input.action = action;
      return Object.keys(input).length > 0 ? input : undefined;
    }
    case "command_execution": return pick(item, ["command", "cwd"]);
    case "file_change": return pick(item, ["changes"]);
    case "todo_list": return pick(item, ["items"]);
    case "plan": return pick(item, ["text"]);
  }
  return item.arguments ?? item.input ?? pick(item, ["prompt", "receiver_thread_ids"]);
}

export function codex_call_output(item: JsonObject, ended: boolean): JsonValue | undefined {
  const output = pick(item, OUTPUT_FIELDS);
  if (output === undefined && ended && item.type === "file_change") return pick(item, ["changes"]);
  return output;
}

export class CodexFolder implements Folder {
  private readonly positions = new Map<string, Position>();
  private readonly groups = new Map<string, Group>();

  constructor(private readonly slots: Slots) {}

  private position(member: string, record: JsonObject, normalized: NormalizedCodexItem | undefined): string {
    let position = this.positions.get(member);
    if (position === undefined) this.positions.set(member, (position = { thread: "", turn: "" }));
    const params = object_field(record, "params");
    const thread = normalized?.threadId || text_field(params, "threadId") || text_field(record, "threadId")
      || text_field(record, "thread_id");
    const turn = normalized?.turnId || text_field(params, "turnId") || text_field(object_field(params, "turn"), "id")
      || text_field(record, "turnId");
    if (thread !== "") position.thread = thread;
    if (turn !== "") position.turn = turn;
    return `${position.thread}\u0000${position.turn}`;
  }

  // The group of an item in the current turn; a reply or reasoning opened
  // before the turn was known joins the turn while it still runs.
  private group(
    kind: "reply" | "reasoning" | "call", entry: TraceEntry, member: string, scope: string, item_id: string,
  ): Group {
    const key = `${member}\u0000${kind}\u0000${scope}\u0000${item_id}`;
    let group = this.groups.get(key);
    if (group === undefined && kind !== "call") {
      const early_key = `${member}\u0000${kind}\u0000\u0000\u0000${item_id}`;
      const early = this.groups.get(early_key);
      if (early !== undefined && early.status === "running" && early_key !== key) {
        this.groups.delete(early_key);
        early.turn = scope;
        this.groups.set(key, (group = early));
      }
    }
    if (group === undefined) {
      group = this.slots.open(kind, entry, member, entry.id, item_id);
      group.turn = scope;
      this.groups.set(key, group);
    }
    return group;
  }

  private end_turn(member: string, scope: string, type: string, record: JsonObject): void {
    const status = record.status;
    const closing: Closing = type === "turn.failed" || status === "failed" ? "failed"
      : status === "interrupted" ? "interrupted" : "completed";
    for (const group of this.slots.groups_of(member)) {
      if (group.turn !== scope || group.status !== "running") continue;
      if (group.kind === "call") close_group(group, closing, undefined);
      else group.status = closing === "completed" ? "completed" : "incomplete";
    }
  }

  fold(entry: TraceEntry, record: JsonObject, member: string): boolean {
    const normalized = normalize_codex_item(record);
    const scope = this.position(member, record, normalized);
    const type = normalized?.type ?? text_field(record, "type");
    const method = text_field(record, "method");
    const params = object_field(record, "params");
    if (TURN_ENDS.has(type)) {
      this.end_turn(member, scope, type, record);
      return false;
    }
    if (method === "item/agentMessage/delta") {
      const delta = params?.delta;
      if (typeof delta !== "string") return false;
      const reply = this.group("reply", entry, member, scope, text_field(params, "itemId"));
      append_text(reply, delta);
      fold(reply, entry);
      return true;
    }
    if (method === "item/reasoning/summaryTextDelta" || method === "item/reasoning/summaryPartAdded") {
      const index = integer_field(params, "summaryIndex");
      if (index === undefined || index < 0) return false;
      const reasoning = this.group("reasoning", entry, member, scope, text_field(params, "itemId"));
      reasoning.title = "Reasoning summary";
      const parts = (reasoning.parts ??= []);
      parts[index] = (parts[index] ?? "") + (method === "item/reasoning/summaryTextDelta" ? text_field(params, "delta") : "");
      fold(reasoning, entry);
      return true;
    }
    if (method === "item/mcpToolCall/progress") {
      const call = this.groups.get(`${member}\u0000call\u0000${scope}\u0000${text_field(params, "itemId")}`);
      if (call === undefined) return false;
      call.summary = join_summary(text_field(params, "message"));
      fold(call, entry);
      return true;
    }
    if (normalized === undefined) return false;
    return this.item(entry, member, scope, normalized);
  }

  private item(entry: TraceEntry, member: string, scope: string, normalized: NormalizedCodexItem): boolean {
    const { type, item } = normalized;
    const item_type = text_field(item, "type");
    const item_id = text_field(item, "id");
    const failed = type === "item.failed" || counts_as_failed(item);
    const ends = type === "item.completed" || failed;
    if (item_type === "agent_message" && typeof item.text === "string") {
      const reply = this.group("reply", entry, member, scope, item_id);
      if (!(type === "item.started" && reply.pieces.length > 0)) set_text(reply, item.text);
      if (failed) reply.status = "incomplete";
      else if (type === "item.completed") reply.status = "completed";
      fold(reply, entry);
      return true;
    }
    if (item_type === "reasoning" && normalized.appServer) {
      const reasoning = this.group("reasoning", entry, member, scope, item_id);
      reasoning.title = "Reasoning summary";
      const summary = list_field(item, "summary");
      if (type === "item.completed") reasoning.parts = [];
      if (summary !== undefined) {
        const parts = (reasoning.parts ??= []);
        summary.forEach((part, index) => {
          if (typeof part === "string") parts[index] = part;
        });
      }
      if (type === "item.completed") reasoning.status = "completed";
      fold(reasoning, entry);
      return true;
    }
    if (!CALL_CATEGORIES.has(entry.category)) return false;
    const call = this.group("call", entry, member, scope, item_id);
    call.category = entry.category;
    call.title = entry.title;
    if (entry.summary !== undefined) call.summary = entry.summary;
    if (type === "item.started") call.started_at ??= entry.timestamp;
    const input = codex_call_input(item);
    if (input !== undefined) call.input = merge_value(call.input, input);
    const output = codex_call_output(item, ends);
    if (output !== undefined) call.output = merge_value(call.output, output);
    if (ends) end_call(call, failed ? "failed" : "completed", entry.timestamp);
    fold(call, entry);
    return true;
  }

  other_event(): void {}

  finish(): void {}

  held_starts(): Iterable<readonly [number, TraceEntry]> {
    return [];
  }
}
