// Pi's RPC records.

import type { JsonObject } from "../../../state";
import { classification, join_summary, PHASES, tool_by_name, unclassified, with_phase } from "../../../output/classify_shared";
import { object_field, text_field } from "../../../output/record_fields";
import type { TraceClassification } from "../../../output/trace_types";

export function is_pi_failed_stop(reason: string): boolean {
  return reason === "error" || reason === "aborted";
}

export function classify_pi(record: JsonObject): TraceClassification {
  const type = text_field(record, "type");
  if (type === "session") {
    return classification("session", "Pi session", undefined, "neutral", type, join_summary(text_field(record, "id")));
  }
  if (type.startsWith("tool_execution_")) {
    const tool = tool_by_name(text_field(record, "toolName"), record.args);
    const failed = record.isError === true;
    const end = type.endsWith("_end");
    const phase = end ? (failed ? "Failed" : "Completed") : type.endsWith("_start") ? "Started" : "In progress";
    return classification(tool.category, tool.title, phase, failed ? "error" : end ? "success" : "neutral", type,
      tool.summary);
  }
  if (type.startsWith("message_")) {
    const message = object_field(record, "message");
    if (is_pi_failed_stop(text_field(message, "stopReason"))) {
      return with_phase("diagnostic", "Pi request failed", PHASES.failed, type,
        join_summary(text_field(message, "errorMessage")));
    }
    const event = object_field(record, "assistantMessageEvent");
    const phase = type === "message_end" ? PHASES.completed : PHASES.progress;
    const summary = join_summary(text_field(event, "delta"));
    if (text_field(event, "type").startsWith("thinking_")) return with_phase("reasoning", "Reasoning", phase, type, summary);
    const role = text_field(message, "role");
    const title = role === "toolResult" ? "Tool message" : role === "user" ? "User input" : "Agent response";
    return with_phase("message", title, phase, type, summary);
  }
  switch (type) {
    case "agent_start":
    case "turn_start":
      return with_phase("turn", "Pi run turn", PHASES.started, type, undefined);
    case "agent_end":
    case "turn_end":
      return with_phase("turn", "Pi run turn", PHASES.ended, type, undefined);
  }
  return unclassified(record);
}
