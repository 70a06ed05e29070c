// Codex records: the app server's notifications passed through, the adapter's
// own item and turn lines, and the older exec-style records. Records of another
// thread or turn than the member's are ignored.

import type { JsonObject, JsonValue } from "../../../state";
import type { SummaryLabel } from "../../../output/activity";
import {
  append_output_text, end_streaming, normalize_text, set_activity, stop_streaming, upsert_output, type WorkingState,
} from "../../../output/output_state";
import { integer_field, list_field, object_field, text_field } from "../../../output/record_fields";

const TURN_SCOPED_METHODS = new Set([
  "turn/started", "item/agentMessage/delta", "item/reasoning/summaryTextDelta", "item/reasoning/summaryPartAdded",
  "item/mcpToolCall/progress", "thread/tokenUsage/updated", "model/rerouted",
]);

const ITEM_EVENTS = new Set(["item.started", "item.updated", "item.completed", "item.failed"]);

const EXEC_ITEM_TYPES: Readonly<Record<string, string>> = {
  agentMessage: "agent_message",
  commandExecution: "command_execution",
  fileChange: "file_change",
  mcpToolCall: "mcp_tool_call",
  dynamicToolCall: "dynamic_tool_call",
  collabAgentToolCall: "collab_tool_call",
  webSearch: "web_search",
  plan: "plan",
};

const SNAKE_CASE_COPIES: readonly (readonly [string, string])[] = [
  ["aggregatedOutput", "aggregated_output"],
  ["exitCode", "exit_code"],
  ["durationMs", "duration_ms"],
  ["receiverThreadIds", "receiver_thread_ids"],
  ["agentsStates", "agents_states"],
];

const TOOL_ITEM_TYPES = new Set([
  "command_execution", "mcp_tool_call", "dynamic_tool_call", "file_change", "collab_tool_call", "plan",
]);

export interface NormalizedCodexItem {
  readonly type: string;
  readonly item: JsonObject;
  readonly threadId: string;
  readonly turnId: string;
  readonly appServer: boolean;
}

// One item record in the exec form, whether it came from the app server or
// from the exec-style output.
export function normalize_codex_item(record: JsonObject): NormalizedCodexItem | undefined {
  const appServer = text_field(record, "type") === "codex.app_server.item";
  const type = text_field(record, appServer ? "eventType" : "type");
  const raw = object_field(record, "item");
  if (raw === undefined || !ITEM_EVENTS.has(type)) return undefined;
  const raw_type = text_field(raw, "type");
  const item_type = EXEC_ITEM_TYPES[raw_type] ?? raw_type;
  let item: JsonObject;
  if (appServer && item_type === "reasoning") {
    const summary = list_field(raw, "summary") ?? [];
    item = { id: raw.id ?? null, type: "reasoning", summary: summary.filter((part) => typeof part === "string") };
  } else if (appServer) {
    const copy: Record<string, JsonValue> = { ...raw, type: item_type };
    for (const [from, to] of SNAKE_CASE_COPIES) if (from in raw) copy[to] = raw[from];
    item = copy;
  } else {
    item = item_type === raw_type ? raw : { ...raw, type: item_type };
  }
  return {
    type, item, appServer,
    threadId: text_field(record, "threadId"),
    turnId: text_field(record, "turnId"),
  };
}

// True when the record names another thread or turn than the member's; the
// first turn seen becomes the member's turn.
function foreign_turn(state: WorkingState, thread: string, turn: string): boolean {
  if (thread !== "" && state.sessionId !== undefined && thread !== state.sessionId) return true;
  if (turn !== "" && state.codexTurnId !== undefined && turn !== state.codexTurnId) return true;
  if (turn !== "" && state.codexTurnId === undefined) state.codexTurnId = turn;
  return false;
}

function append_output(
  state: WorkingState, key: string, delta: string, createdAt: string, kind: "message" | "reasoning",
): string {
  return append_output_text(state, key, delta, createdAt, true, kind);
}

function notification(state: WorkingState, method: string, params: JsonObject, createdAt: string): void {
  const turn = text_field(params, "turnId") || text_field(object_field(params, "turn"), "id");
  if (foreign_turn(state, text_field(params, "threadId"), turn)) return;
  switch (method) {
    case "turn/started":
      set_activity(state, "waiting", "Waiting for runtime output");
      return;
    case "item/reasoning/summaryTextDelta":
    case "item/reasoning/summaryPartAdded": {
      const item_id = params.itemId;
      const index = integer_field(params, "summaryIndex");
      if (typeof item_id !== "string" || index === undefined || index < 0) return;
      const key = `codex:${item_id}:reasoning:${index}`;
      const delta = method === "item/reasoning/summaryTextDelta" ? text_field(params, "delta") : "";
      const before = append_output(state, key, delta, createdAt, "reasoning");
      set_activity(state, "waiting", "Thinking", before + delta);
      return;
    }
    case "item/mcpToolCall/progress":
      set_activity(state, "tool", "Running tool", text_field(params, "message"));
      return;
    case "item/agentMessage/delta": {
      const item_id = params.itemId;
      const delta = params.delta;
      if (typeof item_id !== "string" || typeof delta !== "string") return;
      append_output(state, `codex:${item_id}`, delta, createdAt, "message");
      set_activity(state, "responding", "Generating response");
      return;
    }
  }
}

function tool_summary(item: JsonObject, type: string): string | { label: SummaryLabel } {
  if (type === "command_execution") return { label: "Run local command" };
  if (type === "file_change") return { label: "Update workspace files" };
  const tool = text_field(item, "tool");
  return tool !== "" ? tool : { label: "Call tool" };
}

function item_record(state: WorkingState, normalized: NormalizedCodexItem, createdAt: string): void {
  const { item } = normalized;
  const completed = normalized.type === "item.completed";
  const type = text_field(item, "type");
  if (type === "agent_message") {
    const text = text_field(item, "text");
    const id = text_field(item, "id");
    upsert_output(state, `codex:${id !== "" ? id : normalize_text(text)}`, text, createdAt, !completed);
    if (completed) set_activity(state, "waiting", "Response received; waiting for the next runtime step");
    else set_activity(state, "responding", "Generating response");
  } else if (type === "web_search") {
    const action = object_field(item, "action");
    const summary = text_field(item, "query") || text_field(action, "query") || text_field(action, "url");
    if (completed) set_activity(state, "waiting", "Search complete; waiting for the next runtime step", summary);
    else set_activity(state, "web-search", "Searching the web", summary);
  } else if (TOOL_ITEM_TYPES.has(type)) {
    const summary = tool_summary(item, type);
    if (completed) set_activity(state, "waiting", "Tool returned; waiting for the next runtime step", summary);
    else set_activity(state, "tool", "Running tool", summary);
  } else if (type === "reasoning") {
    const summary = list_field(item, "summary");
    if (!normalized.appServer || summary === undefined) {
      set_activity(state, "waiting", "Waiting for runtime output");
      return;
    }
    const id = text_field(item, "id");
    const prefix = `codex:${id}:reasoning:`;
    const texts = summary.filter((part): part is string => typeof part === "string");
    texts.forEach((text, index) => upsert_output(state, prefix + index, text, createdAt, !completed, "reasoning"));
    if (completed) {
      stop_streaming(state, (output) => output.key.startsWith(prefix));
      set_activity(state, "waiting", "Waiting for the next runtime step");
    } else {
      set_activity(state, "waiting", "Thinking", texts.join("\n"));
    }
  }
}

export function parse_codex_record(state: WorkingState, record: JsonObject, createdAt: string): void {
  const method = text_field(record, "method");
  const params = object_field(record, "params");
  if (params !== undefined && TURN_SCOPED_METHODS.has(method)) {
    notification(state, method, params, createdAt);
    return;
  }
  const type = text_field(record, "type");
  if (type === "codex.app_server.thread_ready") {
    set_activity(state, "waiting", "Waiting for runtime output");
    return;
  }
  const normalized = normalize_codex_item(record);
  if (normalized !== undefined && foreign_turn(state, normalized.threadId, normalized.turnId)) return;
  switch (normalized?.type ?? type) {
    case "item.started":
    case "item.updated":
    case "item.completed":
      if (normalized !== undefined) item_record(state, normalized, createdAt);
      return;
    case "thread.started":
    case "turn.started":
      set_activity(state, "waiting", "Waiting for runtime output");
      return;
    case "turn.completed":
      end_streaming(state);
      set_activity(state, "waiting", "Response complete; finishing the turn");
      return;
    case "turn.failed":
    case "error":
      end_streaming(state);
      set_activity(state, "waiting", "Runtime error; finishing the turn");
      return;
    case "codex.app_server.turn_completed": {
      end_streaming(state);
      const ok = text_field(record, "status") === "completed";
      set_activity(state, "waiting", ok ? "Response complete; finishing the turn" : "Runtime error; finishing the turn");
      return;
    }
    case "codex.app_server.error": {
      // An error Codex retries itself leaves the turn going: the row says so, and why.
      const params = object_field(record, "params");
      if (params?.willRetry === true) {
        const error = object_field(params, "error");
        const said = [text_field(error, "message"), text_field(error, "additionalDetails")].filter((text) => text.trim() !== "");
        set_activity(state, "waiting", "Runtime error; retrying", said.join(" · "));
        return;
      }
      set_activity(state, "waiting", "Runtime error; finishing the turn");
      return;
    }
    case "codex.app_server.request_rejected":
      set_activity(state, "waiting", "Runtime error; finishing the turn");
      return;
  }
}

