import { group_chat_messages } from "../../runs/group_chat_messages";
import { agent_record } from "../../runtimes/adapters";
import type { ChatMessage, RunMember, TaskMember, TaskRecord, TaskRun } from "../../state";
import type { Language } from "../../text/both_texts";
import { load_markdown_message } from "../markdown/LazyMarkdownMessage";

// The messages a conversation shows: a past run's alone, or every run's; one
// member's and the user's, or everyone's.
export function shown_messages(messages: readonly ChatMessage[], past: TaskRun | null, member_id: string | null): readonly ChatMessage[] {
  let shown = past === null ? messages : messages.filter((message) => message.runId === past.id);
  if (member_id !== null) shown = shown.filter((message) => message.role === "user" || message.memberId === member_id);
  return shown;
}

// The member who wrote a group, as its run knew it, else as the task does.
export function group_member(task: TaskRecord, run: TaskRun | undefined, member_id: string | undefined): TaskMember | RunMember | undefined {
  return run?.members.find((member) => member.id === member_id) ?? task.members.find((member) => member.id === member_id);
}

// Makes ready what a conversation held at its end shows first of `task`: the
// end of its last reply (views/markdown says how much); settles at once when
// there is nothing to make ready.
export function prepare_conversation_end(task: TaskRecord, past: TaskRun | null, member_id: string | null, language: Language): Promise<void> {
  const last = group_chat_messages(shown_messages(task.messages, past, member_id)).at(-1);
  const part = last?.parts.at(-1);
  if (last?.message.role !== "assistant" || part === undefined || part.kind === "reasoning" || part.streaming === true) return Promise.resolve();
  const member = group_member(task, task.runs.find((run) => run.id === last.message.runId), last.message.memberId);
  const runtime = member !== undefined && "runtime" in member ? member.runtime : undefined;
  const lines = agent_record(runtime?.adapter).prints_lines;
  return load_markdown_message().then((module) => module.prepare_reply_end(part.text, part.id, language, lines));
}
