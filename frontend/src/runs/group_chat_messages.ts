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

// `previous`, the groups of an earlier list: a group whose messages are the
// same objects is that same group, so the views redraw only groups that changed.
export function group_chat_messages(messages: readonly ChatMessage[], previous: readonly ChatGroup[] = []): ChatGroup[] {
  const groups: { message: ChatMessage; parts: ChatMessage[] }[] = [];
  // Open groups by run and member; any other message closes them all.
  let open = new Map<string, { message: ChatMessage; parts: ChatMessage[] }>();
  for (const message of messages) {
    if (message.role === "assistant" && message.runId !== undefined && message.memberId !== undefined) {
      const key = `${message.runId}\u0000${message.memberId}`;
      const group = open.get(key);
      if (group !== undefined) {
        group.parts.push(message);
        continue;
      }
      const created = { message, parts: [message] };
      open.set(key, created);
      groups.push(created);
      continue;
    }
    open = new Map();
    groups.push({ message, parts: [message] });
  }
  const earlier = new Map(previous.map((group) => [group.message, group]));
  return groups.map(({ message, parts }) => {
    const kept = earlier.get(message);
    return kept !== undefined && same_parts(kept, parts) ? kept : { message, parts, streaming: parts.some((part) => part.streaming === true) };
  });
}
