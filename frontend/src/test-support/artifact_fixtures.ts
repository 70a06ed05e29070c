// Small tasks for the artifact tests: replies in runs "r1" and "r2" (each
// run in its own directory) and the tool calls that write files.
import { at, line_events, run_member, task_record, task_run } from "./event_fixtures";
import { deep_freeze, type ChatMessage, type RuntimeAdapter, type RuntimeEvent, type TaskRecord } from "../state";

export function reply(id: string, text: string, extra: Partial<ChatMessage> = {}): ChatMessage {
  return { id, role: "assistant", text, createdAt: at(1), runId: "r1", memberId: "m", ...extra };
}

export function task_of(messages: readonly ChatMessage[], events: readonly RuntimeEvent[] = [], adapter: RuntimeAdapter = "claude",
  extra: Partial<TaskRecord> = {}): TaskRecord {
  const runs = ["r1", "r2"].map((id) => ({ ...task_run(id, [run_member("m", adapter, "completed")]), directory: `/w/${id}` }));
  return deep_freeze(task_record("t", runs, { messages, events, ...extra }));
}

// A Claude Code call writing `file_path`, completed by its tool result.
export function claude_write(run: string, call: string, file_path: string, second: number): RuntimeEvent[] {
  return line_events([
    { type: "assistant", message: { id: call, content: [{ type: "tool_use", id: call, name: "Write", input: { file_path } }] } },
    { type: "user", message: { content: [{ type: "tool_result", tool_use_id: call, content: "written" }] } },
  ], { runId: run, timestamp: at(second) });
}
