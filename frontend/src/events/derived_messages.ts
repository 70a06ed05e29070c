// The chat messages derived from a run member's outputs: id "runtime:" + run
// id + ":" + member id + ":" + output key. They are rebuilt from the outputs;
// a message that would come out the same is kept as the very same record.

import { runtime_message_id, type ChatMessage } from "../state";
import { compare_times } from "./event_time";
import type { MemberOutput } from "../output/output_state";
import { grown_text_of, note_grown_text, same_record_text } from "../text/grown_text";

export function member_message_prefix(run_id: string, member_id: string): string {
  return runtime_message_id(run_id, member_id, "");
}

export function derived_message(
  existing: ChatMessage | undefined, output: MemberOutput, run_id: string, member_id: string, streaming: boolean,
  id = runtime_message_id(run_id, member_id, output.key),
): ChatMessage {
  if (
    existing !== undefined && existing.role === "assistant" && existing.memberId === member_id
    && existing.runId === run_id && same_record_text(existing, output) && existing.createdAt === output.createdAt
    && existing.streaming === streaming && existing.kind === output.kind
  ) {
    return existing;
  }
  const message: ChatMessage = {
    id,
    role: "assistant",
    text: output.text,
    createdAt: output.createdAt,
    runId: run_id,
    memberId: member_id,
    streaming,
    kind: output.kind,
  };
  note_grown_text(message, grown_text_of(output));
  return message;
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

// The outputs each member's messages in a list were derived from, by member
// prefix, for the lists this module made: the member's next event then
// changes only the messages of the outputs it replaced or added, instead of
// the whole list being walked and ordered again.
const derived_from = new WeakMap<readonly ChatMessage[], ReadonlyMap<string, readonly MemberOutput[]>>();

// The index of the message with id `prefix` + `key`, looked for from the end,
// where a live member's messages are. The id is matched in its two parts: a
// live event would otherwise join them into a string of its own to compare.
function last_index_of(messages: readonly ChatMessage[], prefix: string, key: string): number {
  const length = prefix.length + key.length;
  for (let index = messages.length - 1; index >= 0; index -= 1) {
    const id = messages[index].id;
    if (id.length === length && id.endsWith(key) && id.startsWith(prefix)) return index;
  }
  return -1;
}

// `messages`, derived from `before`, brought up to `outputs` where these only
// replaced outputs in their places and appended new ones: what the rebuild
// gives, or null where it would do more (an output gone or moved, a message
// whose time changed) and must run.
function updated_member_messages(
  messages: readonly ChatMessage[], prefix: string, run_id: string, member_id: string,
  before: readonly MemberOutput[], outputs: readonly MemberOutput[], made: Set<object> | undefined,
): readonly ChatMessage[] | null {
  if (outputs.length < before.length) return null;
  let list: ChatMessage[] | null = null;
  // A list made for an earlier event of the same batch is changed in place.
  const writable = (): ChatMessage[] => {
    if (made?.has(messages) === true) return messages as ChatMessage[];
    const copy = messages.slice();
    made?.add(copy);
    return copy;
  };
  for (let at = 0; at < before.length; at += 1) {
    const output = outputs[at];
    if (output === before[at]) continue;
    if (output.key !== before[at].key) return null;
    const current = list ?? messages;
    const index = last_index_of(current, prefix, output.key);
    if (index < 0) return null;
    const existing = current[index];
    // The replacement keeps the message's very id string.
    const next = derived_message(existing, output, run_id, member_id, output.streaming, existing.id);
    if (next === existing) continue;
    if (next.createdAt !== existing.createdAt) return null;
    list ??= writable();
    list[index] = next;
  }
  // A new output's message goes after every message not later than it, as
  // the rebuild's stable ordering of the list it appended it to places it.
  // New messages that all go at the end of a list not copied yet are joined
  // to it in one copy: a copy that is then pushed to would be copied again as it grows.
  const current = list ?? messages;
  const last_time = current.length === 0 ? undefined : current[current.length - 1].createdAt;
  if (list === null && outputs.length > before.length && made?.has(messages) !== true
    && outputs.slice(before.length).every((output, index, added) => compare_times(
      index === 0 ? last_time ?? output.createdAt : added[index - 1].createdAt, output.createdAt) <= 0)) {
    const joined = messages.concat(outputs.slice(before.length)
      .map((output) => derived_message(undefined, output, run_id, member_id, output.streaming)));
    made?.add(joined);
    return joined;
  }
  for (let at = before.length; at < outputs.length; at += 1) {
    const message = derived_message(undefined, outputs[at], run_id, member_id, outputs[at].streaming);
    list ??= writable();
    let index = list.length;
    while (index > 0 && compare_times(list[index - 1].createdAt, message.createdAt) > 0) index -= 1;
    list.splice(index, 0, message);
  }
  return list ?? messages;
}

// What `rebuild_member_messages` gives, worked out from the member's
// previous outputs where the list was derived from them.
// `made` holds the lists made while applying one batch of events, which
// nobody has seen yet and the batch's later events change in place.
export function update_member_messages(
  messages: readonly ChatMessage[], run_id: string, member_id: string, outputs: readonly MemberOutput[],
  made?: Set<object>,
): readonly ChatMessage[] {
  const prefix = member_message_prefix(run_id, member_id);
  const known = derived_from.get(messages);
  const before = known?.get(prefix);
  const next = (before === undefined ? null : updated_member_messages(messages, prefix, run_id, member_id, before, outputs, made))
    ?? rebuild_member_messages(messages, run_id, member_id, outputs);
  // The other members' messages are the very ones they were. A list made
  // earlier in the same batch and changed in place keeps its own record.
  if (next === messages && known instanceof Map && made?.has(messages) === true) {
    (known as Map<string, readonly MemberOutput[]>).set(prefix, outputs);
    return next;
  }
  const record = new Map(known);
  record.set(prefix, outputs);
  derived_from.set(next, record);
  return next;
}
