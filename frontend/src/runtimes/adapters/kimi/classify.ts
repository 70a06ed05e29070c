// The Kimi adapter's own lines, which wrap the agent's protocol updates.

import type { JsonObject } from "../../../state";
import { classification, join_summary, PHASES, type_path, unclassified, with_phase } from "../../../output/classify_shared";
import { object_field, text_field } from "../../../output/record_fields";
import type { TraceCategory, TraceClassification } from "../../../output/trace_types";

const KIND_CATEGORIES: Readonly<Record<string, TraceCategory>> = {
  search: "web-search", execute: "command", edit: "file-change",
};

export function kimi_tool_category(kind: string): TraceCategory {
  return KIND_CATEGORIES[kind] ?? "tool";
}

function acp_update(update: JsonObject): TraceClassification {
  const session_update = text_field(update, "sessionUpdate");
  const path = type_path("kimi", session_update);
  switch (session_update) {
    case "agent_message_chunk":
      return with_phase("message", "Generating response", PHASES.progress, path,
        join_summary(text_field(object_field(update, "content"), "text")));
    case "tool_call":
    case "tool_call_update": {
      const status = text_field(update, "status");
      const phase = status === "completed" ? PHASES.completed : status === "failed" ? PHASES.failed : PHASES.running;
      return with_phase(kimi_tool_category(text_field(update, "kind")), "Kimi tool call", phase, path,
        join_summary(text_field(update, "title")));
    }
    case "plan":
      return classification("tool", "Update execution plan", undefined, "neutral", path, undefined);
  }
  return classification("session", "Kimi session status", undefined, "neutral", path, undefined);
}

export function classify_kimi(record: JsonObject): TraceClassification {
  const type = text_field(record, "type");
  switch (type) {
    case "kimi.session":
      return classification("session", record.resumed === true ? "Resume session" : "Create session", undefined,
        "neutral", type, join_summary(text_field(record, "sessionId")));
    case "kimi.permission_requested":
    case "kimi.permission_resolved": {
      const title = type === "kimi.permission_requested" ? "Await tool permission" : "Permission request handled";
      return classification("tool", title, undefined, "neutral", type,
        join_summary(text_field(object_field(record, "toolCall"), "title"), text_field(record, "optionId")));
    }
    case "kimi.prompt_completed": {
      const reason = text_field(record, "stopReason");
      return classification("result", "Kimi run result", undefined, reason === "end_turn" ? "success" : "neutral", type,
        join_summary(reason));
    }
    case "kimi.acp.update": {
      const update = object_field(record, "update");
      if (update !== undefined) return acp_update(update);
    }
  }
  return unclassified(record);
}
