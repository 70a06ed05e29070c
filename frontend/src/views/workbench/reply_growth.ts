import type { TaskRecord } from "../../state";
import { differs_only_in_output, same_fields_apart_from } from "../../tasks/output_change";

const TEXT: ReadonlySet<string> = new Set(["text"]);

// Whether `after` differs from `before` only in text its streaming replies
// added: the same messages, each the same object or a reply that streams in
// both and changed in nothing but a longer text. What the conversation shows
// of such a change is the newest text, which may wait for the text's pace.
export function only_streaming_text_grew(before: TaskRecord, after: TaskRecord): boolean {
  if (!differs_only_in_output(before, after)) return false;
  const earlier = before.messages;
  const later = after.messages;
  if (earlier === later) return true;
  if (earlier.length !== later.length) return false;
  for (let index = earlier.length - 1; index >= 0; index -= 1) {
    const was = earlier[index];
    const now = later[index];
    if (was === now) continue;
    if (was.streaming !== true || now.streaming !== true || now.text.length < was.text.length || !same_fields_apart_from(was, now, TEXT)) return false;
  }
  return true;
}
