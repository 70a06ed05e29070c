// Where a finished assistant run's reply is found: the final text a runtime
// reports of its own, else the run's last assistant message; and the
// readable part of a run's reply, without its block.

import { stdout_objects } from "../runs/member_output_lines";
import { agent_record } from "../runtimes/adapters";
import type { ChatMessage, TaskRecord, TaskRun } from "../state";
import { strip_assistant_block } from "./reply_block";

// The last final text that a member of the run reported, if any.
export function final_reply_text(task: TaskRecord, run: TaskRun): string | undefined {
  const records = new Map(run.members.map((member) => [member.id, agent_record(member.runtime.adapter)]));
  let found: string | undefined;
  for (const { memberId, line } of stdout_objects(task, run)) {
    const text = records.get(memberId)?.final_reply(line);
    if (text !== undefined) found = text;
  }
  return found;
}

function is_reply_message(message: ChatMessage, run_id: string): boolean {
  return message.role === "assistant" && message.runId === run_id && message.kind !== "reasoning";
}

// The run's assistant messages in the conversation, reasoning excluded.
export function run_reply_messages(task: TaskRecord, run: TaskRun): ChatMessage[] {
  return task.messages.filter((message) => is_reply_message(message, run.id));
}

// The reply to read: the runtime's final text, else the last assistant message.
export function finished_reply(task: TaskRecord, run: TaskRun): string | undefined {
  return final_reply_text(task, run) ?? run_reply_messages(task, run).at(-1)?.text;
}

// The readable parts of the run's assistant messages (of its members or of
// none), one blank line apart.
export function assistant_run_reply(task: TaskRecord, run: TaskRun): string {
  const members = new Set(run.members.map((member) => member.id));
  return run_reply_messages(task, run)
    .filter((message) => message.memberId === undefined || members.has(message.memberId))
    .map((message) => strip_assistant_block(message.text))
    .filter((text) => text !== "")
    .join("\n\n");
}
