// The chat shows an agent's consecutive output of one run as one group, even
// when another member's output of the same run comes in between.
import type { ChatMessage } from "../state";

export interface ChatGroup {
  // The group's first message: its role, member, run and time.
  readonly message: ChatMessage;
  // Every message merged into the group, in order.
  readonly parts: readonly ChatMessage[];
  readonly streaming: boolean;
}

function same_parts(group: ChatGroup, parts: readonly ChatMessage[]): boolean {
  return group.parts.length === parts.length && group.parts.every((part, index) => part === parts[index]);
}

// A message that is not an agent's output of a run: it stands alone and
// closes every open group, so no group reaches from before it to after it.
function closes_groups(message: ChatMessage): boolean {
  return !(message.role === "assistant" && message.runId !== undefined && message.memberId !== undefined);
}

// One input sent to several running members is recorded once for each member
// that took it: the same text at the same time. The conversation shows it once.
function repeats_input(first: ChatMessage, message: ChatMessage): boolean {
  return message.role === "user" && first.role === "user" && message.text === first.text && message.createdAt === first.createdAt;
}

function joins_input(group: { message: ChatMessage; parts: readonly ChatMessage[] }, message: ChatMessage): boolean {
  return repeats_input(group.message, message) && message.memberId !== undefined
    && group.parts.every((part) => part.memberId !== undefined && part.memberId !== message.memberId);
}

// Each grouping's list and the position of each group's first message in it.
interface Grouping {
  readonly messages: readonly ChatMessage[];
  readonly firsts: readonly number[];
}

const groupings = new WeakMap<readonly ChatGroup[], Grouping>();

function group_from(messages: readonly ChatMessage[], from: number): { message: ChatMessage; parts: ChatMessage[]; first: number }[] {
  const groups: { message: ChatMessage; parts: ChatMessage[]; first: number }[] = [];
  // Open groups by run and member; any other message closes them all.
  let open = new Map<string, { message: ChatMessage; parts: ChatMessage[]; first: number }>();
  // The open group the message before joined: a streaming turn is thousands
  // of one member's messages in a row, each taken without making its key.
  let joined: { message: ChatMessage; parts: ChatMessage[]; first: number } | undefined;
  for (let index = from; index < messages.length; index += 1) {
    const message = messages[index];
    if (!closes_groups(message)) {
      if (joined !== undefined && joined.message.runId === message.runId && joined.message.memberId === message.memberId) {
        joined.parts.push(message);
        continue;
      }
      const key = `${message.runId}\u0000${message.memberId}`;
      const group = open.get(key);
      if (group !== undefined) {
        group.parts.push(message);
        joined = group;
        continue;
      }
      const created = { message, parts: [message], first: index };
      open.set(key, created);
      groups.push(created);
      joined = created;
      continue;
    }
    open = new Map();
    joined = undefined;
    // The group before is the previous message's whenever it is the user's:
    // that message closed every group opened before it.
    const last = groups.at(-1);
    if (last !== undefined && joins_input(last, message)) {
      last.parts.push(message);
      continue;
    }
    groups.push({ message, parts: [message], first: index });
  }
  return groups;
}

// `previous`, the groups of an earlier list: a group whose messages are the
// same objects is that same group, so the views redraw only groups that
// changed. The groups before the last message that closes groups ahead of the
// first change are taken over as they are, so a live event regroups only the
// messages of its turn.
export function group_chat_messages(messages: readonly ChatMessage[], previous: readonly ChatGroup[] = []): ChatGroup[] {
  const known = groupings.get(previous);
  let from = 0;
  let kept = 0;
  if (known !== undefined) {
    const limit = Math.min(known.messages.length, messages.length);
    let same = 0;
    while (same < limit && known.messages[same] === messages[same]) same += 1;
    from = same - 1;
    while (from > 0 && (!closes_groups(messages[from]) || repeats_input(messages[from - 1], messages[from]))) from -= 1;
    from = Math.max(0, from);
    while (kept < known.firsts.length && known.firsts[kept] < from) kept += 1;
  }
  const regrouped = group_from(messages, from);
  const earlier = new Map(previous.slice(kept).map((group) => [group.message, group]));
  const groups = previous.slice(0, kept).concat(regrouped.map(({ message, parts }) => {
    const reused = earlier.get(message);
    return reused !== undefined && same_parts(reused, parts) ? reused : { message, parts, streaming: parts.some((part) => part.streaming === true) };
  }));
  groupings.set(groups, { messages, firsts: (known?.firsts.slice(0, kept) ?? []).concat(regrouped.map(({ first }) => first)) });
  return groups;
}
