// Kimi lines: the adapter's kimi.* lines around the agent's ACP updates.

import type { JsonObject } from "../../../state";
import { append_output_text, end_streaming, set_activity, type WorkingState } from "../../../output/output_state";
import { object_field, text_field } from "../../../output/record_fields";

function update(state: WorkingState, update: JsonObject, createdAt: string): void {
  switch (text_field(update, "sessionUpdate")) {
    case "agent_message_chunk": {
      const content = object_field(update, "content");
      if (text_field(content, "type") !== "text") return;
      if (state.activeClaudeKey === undefined) {
        state.claudeSequence += 1;
        state.activeClaudeKey = `kimi:${state.claudeSequence}`;
      }
      append_output_text(state, state.activeClaudeKey, text_field(content, "text"), createdAt, true);
      set_activity(state, "responding", "Generating response");
      return;
    }
    case "tool_call":
    case "tool_call_update": {
      end_streaming(state);
      // The next chunk after a tool call starts a reply of its own.
      state.activeClaudeKey = undefined;
      const status = text_field(update, "status");
      const title = text_field(update, "title");
      if (status === "completed" || status === "failed") {
        set_activity(state, "waiting", "Tool returned; waiting for the next runtime step", title);
      } else {
        set_activity(state, text_field(update, "kind") === "search" ? "web-search" : "tool", "Running tool", title);
      }
      return;
    }
    case "plan":
      set_activity(state, "waiting", "Updating execution plan");
      return;
  }
}

export function parse_kimi_record(state: WorkingState, record: JsonObject, createdAt: string): void {
  switch (text_field(record, "type")) {
    case "kimi.permission_requested":
      set_activity(state, "waiting", "Waiting for tool permission", text_field(object_field(record, "toolCall"), "title"));
      return;
    case "kimi.permission_resolved":
      set_activity(state, "waiting", "Permission choice submitted; waiting for runtime");
      return;
    case "kimi.prompt_completed":
      end_streaming(state);
      set_activity(state, "waiting", "Response ended; finishing the turn");
      return;
    case "kimi.acp.update": {
      const body = object_field(record, "update");
      if (body) update(state, body, createdAt);
      return;
    }
  }
}
