// Where a finished assistant run's reply is found: the final text a runtime
// reports of its own, else the run's last assistant message; and the
// readable part of a run's reply, without its block.

import { is_json_object, type ChatMessage, type JsonObject, type RuntimeAdapter, type TaskRecord, type TaskRun } from "../state";
import { stdout_objects } from "../runs/member_output_lines";
import { strip_assistant_block } from "./reply_block";

type FinalReplyReader = (line: JsonObject) => string | undefined;

// Claude Code's result line carries the turn's whole reply (an empty one when
// it has no text).
const claude_result: FinalReplyReader = (line) =>
  line.type === "result" ? (typeof line.result === "string" ? line.result : "") : undefined;

// Pi's end of an assistant message: its text blocks, one blank line apart.
const pi_message_end: FinalReplyReader = (line) => {
  const message = line.type === "message_end" ? line.message : undefined;
  if (!is_json_object(message) || message.role !== "assistant") return undefined;
  const content = Array.isArray(message.content) ? message.content : [];
  return content
    .filter((block) => is_json_object(block) && block.type === "text")
    .map((block) => {
      const text = (block as JsonObject).text;
      return typeof text === "string" ? text : "";
    })
    .join("\n\n");
};

// The runtimes that report a final text; the others' replies are read from
// the conversation.
const FINAL_REPLY_READERS: ReadonlyMap<RuntimeAdapter, FinalReplyReader> = new Map([
  ["claude", claude_result],
  ["pi", pi_message_end],
]);

// The last final text that a member of the run reported, if any.
export function final_reply_text(task: TaskRecord, run: TaskRun): string | undefined {
  const readers = new Map(run.members.flatMap((member) => {
    const reader = FINAL_REPLY_READERS.get(member.runtime.adapter);
    return reader === undefined ? [] : [[member.id, reader] as const];
  }));
  if (readers.size === 0) return undefined;
  let found: string | undefined;
  for (const { memberId, line } of stdout_objects(task, run)) {
    const text = readers.get(memberId)?.(line);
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
