// The chat messages derived from a run member's outputs: id "runtime:" + run
// id + ":" + member id + ":" + output key. They are rebuilt from the outputs;
// a message that would come out the same is kept as the very same record.

import { runtime_message_id, type ChatMessage } from "../state";
import { compare_times } from "./event_time";
import type { MemberOutput } from "../output/output_state";

export function member_message_prefix(run_id: string, member_id: string): string {
  return runtime_message_id(run_id, member_id, "");
}

export function derived_message(
  existing: ChatMessage | undefined, output: MemberOutput, run_id: string, member_id: string, streaming: boolean,
  id = runtime_message_id(run_id, member_id, output.key),
): ChatMessage {
  if (
    existing !== undefined && existing.role === "assistant" && existing.memberId === member_id
    && existing.runId === run_id && existing.text === output.text && existing.createdAt === output.createdAt
    && existing.streaming === streaming && existing.kind === output.kind
  ) {
    return existing;
  }
  return {
    id,
    role: "assistant",
    text: output.text,
    createdAt: output.createdAt,
    runId: run_id,
    memberId: member_id,
    streaming,
    kind: output.kind,
  };
}

// Stable order by `createdAt`, times that do not parse first (as 0); the very
// list when it is in order already.
export function sort_by_created_at(messages: readonly ChatMessage[]): readonly ChatMessage[] {
  for (let index = 1; index < messages.length; index += 1) {
    if (compare_times(messages[index - 1].createdAt, messages[index].createdAt) > 0) {
      return messages.slice().sort((a, b) => compare_times(a.createdAt, b.createdAt));
    }
  }
  return messages;
}

// The member's messages replaced in place by the derived ones of the same id,
// dropped when no output has their key any more, new ones appended; then the
// list in time order. Other messages stay as they are.
export function rebuild_member_messages(
  messages: readonly ChatMessage[], run_id: string, member_id: string, outputs: readonly MemberOutput[],
): readonly ChatMessage[] {
  const prefix = member_message_prefix(run_id, member_id);
  const by_id = new Map<string, MemberOutput>();
  for (const output of outputs) by_id.set(prefix + output.key, output);
  const placed = new Set<string>();
  const rebuilt: ChatMessage[] = [];
  let changed = false;
  for (const message of messages) {
    if (!message.id.startsWith(prefix)) {
      rebuilt.push(message);
      continue;
    }
    const output = by_id.get(message.id);
    if (output === undefined || placed.has(message.id)) {
      changed = true;
      continue;
    }
    placed.add(message.id);
    const next = derived_message(message, output, run_id, member_id, output.streaming);
    if (next !== message) changed = true;
    rebuilt.push(next);
  }
  for (const output of outputs) {
    if (placed.has(prefix + output.key)) continue;
    rebuilt.push(derived_message(undefined, output, run_id, member_id, output.streaming));
    changed = true;
  }
  return sort_by_created_at(changed ? rebuilt : messages);
}
