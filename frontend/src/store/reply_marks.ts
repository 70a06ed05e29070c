// How a save sends a command-line agent's reply. Such a reply is all that its
// member printed: its text grew by the text of each of the member's stdout
// events in turn (events/parse_output.ts), and the save carries every event
// of the task that is not stored yet. A long finished reply is therefore sent
// as a mark, its length and fingerprint (text/text_print.ts), and the
// application joins the member's stored events again inside the same save;
// the megabytes of a long run do not cross into the application a second
// time, nor are they joined into one string here for the crossing.
//
// The application refuses a mark whose events do not make that text (a
// reply rebuilt in another order than the events were stored in, say): the
// save is then sent again with such replies whole, and they go whole from
// then on. A reply sent whole is a copy of its text, not the text itself:
// serialising the message's own text would have the engine make it one
// string, kept as long as the reply beside the pieces it grew by.

import { is_runtime_message, type ChatMessage } from "../state";
import { grown_text_of, type GrownText } from "../text/grown_text";
import type { TextPrint } from "../text/text_print";

// The application's refusal of a mark that does not match its events.
export const REPLY_TEXT_MISMATCH = "A reply's text does not match the output stored for it";

// Shorter replies cost the crossing little: they go whole.
export const MARKED_REPLY_CHARS = 64 * 1024;

export type MarkedReply = Omit<ChatMessage, "text"> & { readonly textFromEvents: TextPrint };

type SavedMessage = ChatMessage | MarkedReply;

// A finished reply grown by appending, and the grown text behind it.
function finished_grown(message: ChatMessage): GrownText | undefined {
  return message.streaming === true ? undefined : grown_text_of(message);
}

// The delta with each finished grown reply replaced as `form` says; the very
// delta when there is none. A streaming reply is sent as it is: it goes only
// along with other news of its list.
function with_replies<T extends { readonly tasks: readonly object[] }>(
  delta: T, form: (message: ChatMessage, grown: GrownText) => SavedMessage,
): T {
  const saved = (message: ChatMessage): SavedMessage => {
    const grown = finished_grown(message);
    return grown === undefined ? message : form(message, grown);
  };
  const tasks = delta.tasks.map((task) => {
    const messages = (task as { messages?: readonly ChatMessage[] }).messages;
    if (messages === undefined || !messages.some((message) => finished_grown(message) !== undefined)) return task;
    return { ...task, messages: messages.map(saved) };
  });
  return tasks.every((task, index) => task === delta.tasks[index]) ? delta : { ...delta, tasks };
}

// Every finished grown reply with a copy of its text.
export function with_grown_texts_copied<T extends { readonly tasks: readonly object[] }>(delta: T): T {
  return with_replies(delta, (message, grown) => ({ ...message, text: grown.copy() }));
}

// Long replies of one member as marks (`refused`: the replies the
// application could not rebuild, sent whole), the others copied; with the
// replies that went as marks.
export function with_replies_marked<T extends { readonly tasks: readonly object[] }>(
  delta: T, refused: WeakSet<ChatMessage>,
): { readonly delta: T; readonly marked: readonly ChatMessage[] } {
  const marked: ChatMessage[] = [];
  const sent = with_replies(delta, (message, grown): SavedMessage => {
    if (grown.text.length < MARKED_REPLY_CHARS || refused.has(message) || !is_runtime_message(message)
      || typeof message.runId !== "string" || typeof message.memberId !== "string") {
      return { ...message, text: grown.copy() };
    }
    marked.push(message);
    const reply: { -readonly [K in keyof ChatMessage]?: ChatMessage[K] } & MarkedReply = { ...message, textFromEvents: grown.print() };
    delete reply.text;
    return reply;
  });
  return { delta: sent, marked };
}
