// Codex records: app-server notifications passed through, the adapter's own
// lines, and item records in the exec form.

import { is_json_object, type JsonObject } from "../../../state";
import { normalize_codex_item } from "./output";
import { list_field, object_field, text_field } from "../../../output/record_fields";
import {
  classification, counts_as_failed, join_summary, phase_by_type, PHASES, runtime_error, type_path, unclassified,
  with_phase,
} from "../../../output/classify_shared";
import type { TraceClassification } from "../../../output/trace_types";

function method_record(method: string, params: JsonObject | undefined): TraceClassification | undefined {
  switch (method) {
    case "item/agentMessage/delta":
      return with_phase("message", "Generating response", PHASES.progress, method, join_summary(text_field(params, "delta")));
    case "item/reasoning/summaryTextDelta":
    case "item/reasoning/summaryPartAdded":
      return with_phase("reasoning", "Reasoning summary", PHASES.progress, method, join_summary(text_field(params, "delta")));
    case "turn/started":
      return with_phase("turn", "Run turn", PHASES.started, method, undefined);
    case "thread/tokenUsage/updated":
      return classification("turn", "Model usage", undefined, "neutral", method, undefined);
    case "model/rerouted":
      return classification("turn", "Model rerouted", undefined, "neutral", method, join_summary(
        text_field(params, "fromModel"), text_field(params, "toModel"), text_field(params, "reason")));
    case "item/mcpToolCall/progress":
      return with_phase("tool", "Tool progress", PHASES.progress, method, join_summary(text_field(params, "message")));
  }
  return undefined;
}

function adapter_line(type: string, record: JsonObject): TraceClassification | undefined {
  switch (type) {
    case "codex.app_server.thread_ready":
      return classification("session", "Model configuration", undefined, "neutral", type, join_summary(
        text_field(record, "model"), text_field(record, "modelProvider"), text_field(record, "reasoningEffort")));
    case "codex.app_server.turn_completed": {
      const status = record.status;
      const summary = join_summary(text_field(object_field(record, "error"), "message"));
      if (status === "interrupted") return with_phase("turn", "Run turn", PHASES.stopped, type, summary);
      const phase = phase_by_type(status === "completed" ? "turn.completed" : "turn.failed", false);
      return with_phase("turn", "Run turn", phase, type, summary);
    }
    case "codex.app_server.error":
      return runtime_error(object_field(record, "params") ?? record, type);
    case "codex.app_server.request_rejected":
      return with_phase("diagnostic", "Client request rejected", PHASES.failed, type, join_summary(text_field(record, "method")));
  }
  return undefined;
}

function web_search_summary(item: JsonObject): string | undefined {
  const action = object_field(item, "action");
  const queries = list_field(action, "queries")?.filter((query) => typeof query === "string");
  return join_summary(text_field(item, "query") || text_field(action, "query")
    || (queries !== undefined && queries.length > 0 ? queries.join("；") : "") || text_field(action, "url"));
}

function item_record(record: JsonObject): TraceClassification | undefined {
  const normalized = normalize_codex_item(record);
  if (normalized === undefined) return undefined;
  const { type, item } = normalized;
  const item_type = text_field(item, "type");
  const path = type_path(type, item_type);
  const phase = phase_by_type(type, counts_as_failed(item));
  switch (item_type) {
    case "error":
      return runtime_error(item, path);
    case "agent_message":
      return with_phase("message", "Generating response", phase, path, join_summary(text_field(item, "text")));
    case "reasoning":
      return normalized.appServer
        ? with_phase("reasoning", "Reasoning summary", phase, path,
          join_summary((list_field(item, "summary") ?? []).filter((part) => typeof part === "string").join("\n")))
        : with_phase("reasoning", "Reasoning status", phase, path, undefined);
    case "web_search":
      return with_phase("web-search", "Web search", phase, path, web_search_summary(item));
    case "command_execution":
      return with_phase("command", "Run command", phase, path, join_summary(text_field(item, "command")));
    case "file_change": {
      const paths = (list_field(item, "changes") ?? []).map((change) => is_json_object(change) ? text_field(change, "path") : "")
        .filter((change_path) => change_path !== "");
      return with_phase("file-change", "File changes", phase, path, join_summary(paths.join("、")));
    }
    case "mcp_tool_call":
    case "dynamic_tool_call":
      return with_phase("tool", item_type === "mcp_tool_call" ? "Call MCP tool" : "Call tool", phase, path,
        join_summary(text_field(item, "server") || text_field(item, "namespace"), text_field(item, "tool")));
    case "collab_tool_call":
      return with_phase("tool", "Agent collaboration", phase, path, join_summary(text_field(item, "tool")));
    case "todo_list":
    case "plan":
      return with_phase("tool", "Update plan", phase, path, join_summary(text_field(item, "text")));
  }
  const unknown = unclassified(record, path);
  return { ...unknown, phase: phase.phase, severity: phase.severity };
}

function exec_record(type: string, record: JsonObject): TraceClassification {
  switch (type) {
    case "thread.started":
      return with_phase("session", "Create session", PHASES.started, type, undefined);
    case "turn.started":
    case "turn.completed":
    case "turn.failed":
      return with_phase("turn", "Run turn", phase_by_type(type, counts_as_failed(record)), type,
        join_summary(text_field(object_field(record, "error"), "message")));
    case "error":
      return runtime_error(record, type);
  }
  const method = text_field(record, "method");
  return unclassified(record, method || type || undefined);
}

export function classify_codex(record: JsonObject): TraceClassification {
  const method = text_field(record, "method");
  const by_method = method === "" ? undefined : method_record(method, object_field(record, "params"));
  if (by_method !== undefined) return by_method;
  const type = text_field(record, "type");
  return adapter_line(type, record) ?? item_record(record) ?? exec_record(type, record);
}
