// A save's JSON, exactly as JSON.stringify writes it, in parts. Each
// finished reply whose text grew by appending (a command-line agent's reply:
// megabytes for a long run) is written from the pieces it grew by
// (GrownText.json_parts), so no whole copy of its text, nor a JSON text of
// the save that holds one, is made: the bridge sends the parts a bounded
// number of bytes at a time. The reply's own text is not read either, as the
// engine would then keep it as one string as long as the reply lasts. A
// streaming reply is written as it is: it goes only along with other news of
// its list.

import type { ChatMessage } from "../state";
import { grown_text_of, type GrownText } from "../text/grown_text";

export function* save_json_parts<T extends { readonly tasks: readonly object[] }>(delta: T): Generator<string> {
  const texts: GrownText[] = [];
  // A mark no text holds, in place of each grown text until it is written.
  const nonce = Math.random().toString(36).slice(2);
  const mark = (index: number) => `\u0000${nonce}:${index}\u0000`;
  const marked = with_grown_texts(delta, (grown) => mark(texts.push(grown) - 1));
  const json = JSON.stringify(marked);
  let from = 0;
  for (const [index, grown] of texts.entries()) {
    const written = JSON.stringify(mark(index));
    const at = json.indexOf(written, from);
    if (at < 0) throw new Error("The save lost the place of a reply's text.");
    yield json.slice(from, at);
    yield* grown.json_parts();
    from = at + written.length;
  }
  yield from === 0 ? json : json.slice(from);
}

// The delta with the text of each finished grown reply replaced by what
// `replace` gives for its grown text; the delta itself when it has none.
function with_grown_texts<T extends { readonly tasks: readonly object[] }>(delta: T, replace: (grown: GrownText) => string): T {
  const replaced = (message: ChatMessage): ChatMessage => {
    const grown = message.streaming === true ? undefined : grown_text_of(message);
    return grown === undefined ? message : { ...message, text: replace(grown) };
  };
  const tasks = delta.tasks.map((task) => {
    const messages = (task as { messages?: readonly ChatMessage[] }).messages;
    if (messages === undefined || !messages.some((message) => message.streaming !== true && grown_text_of(message) !== undefined)) return task;
    return { ...task, messages: messages.map(replaced) };
  });
  return tasks.every((task, index) => task === delta.tasks[index]) ? delta : { ...delta, tasks };
}
