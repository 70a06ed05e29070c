// How much reply text a task's artifacts still need read, and the reading of
// it a step at a time. A reply's links cost a Markdown parse of each block
// that may hold one (some 4 ms a kilobyte on a loaded machine): a long reply
// read as the view is drawn held a task's first frame for hundreds of ms.
import type { ChatMessage, TaskRecord } from "../state";
import { reply_contents_steps, reply_read, reply_unread_chars } from "./reply_documents";

// Replies of at most this much unread text in all are read as the view is
// drawn; more is read once the frame is painted, between frames.
export const AT_ONCE_REPLY_CHARS = 4 * 1024;

// A run's replies, or every reply of the task when `only` is not given.
export interface ReplyScope {
  readonly runId: string | undefined;
}

// The replies a task's artifacts are read from (its reasoning is not), in order.
export function* task_replies(task: TaskRecord, only?: ReplyScope): Generator<ChatMessage> {
  for (const message of task.messages) {
    if (message.role !== "assistant" || message.kind === "reasoning") continue;
    if (only !== undefined && message.runId !== only.runId) continue;
    yield message;
  }
}

// Whether what the replies not yet read still take to read (a streaming
// reply only what it grew by since it was last read) is at most
// AT_ONCE_REPLY_CHARS characters; counting stops there.
export function replies_read_at_once(task: TaskRecord, only?: ReplyScope): boolean {
  let unread = 0;
  for (const message of task_replies(task, only)) {
    unread += reply_unread_chars(message);
    if (unread > AT_ONCE_REPLY_CHARS) return false;
  }
  return true;
}

// Reads the replies not yet read, a step per block of links parsed.
export function* read_replies_steps(task: TaskRecord, only?: ReplyScope): Generator<void, void, void> {
  for (const message of task_replies(task, only)) {
    if (reply_read(message)) continue;
    yield* reply_contents_steps(message);
    yield;
  }
}
