// A long reply's event holds its whole text as the agent wrote it (one JSON
// line), and the reply parsed from it holds the same text again, kept by the
// output and the message made from it. For a loaded history's event whose
// line is the reply's text quoted with a little JSON around it, the line is
// made again from the reply when read, instead of kept beside it: the same
// characters, the page's memory for them once.

import type { RuntimeEvent } from "../state";
import type { MemberOutput } from "../output/output_state";

// Lines shorter than this are kept as they are.
export const SLIM_LINE_CHARS = 8 * 1024;
// The outputs an event's line could have made, looked for from the last.
const OUTPUTS_LOOKED_AT = 4;

// A copy of a short text that holds no part of a longer one: a slice of the
// line would keep the whole line in memory.
function own_copy(text: string): string {
  return JSON.parse(JSON.stringify(text)) as string;
}

// Whether the line was given over to the output that holds its text.
export function slim_event_text(event: RuntimeEvent, outputs: readonly MemberOutput[]): boolean {
  const line = event.text;
  if (typeof line !== "string" || line.length < SLIM_LINE_CHARS) return false;
  if (Object.getOwnPropertyDescriptor(event, "text")?.configurable !== true) return false;
  for (let index = outputs.length - 1; index >= Math.max(0, outputs.length - OUTPUTS_LOOKED_AT); index -= 1) {
    const reply = outputs[index].text;
    if (reply.length * 2 < line.length) continue;
    const quoted = JSON.stringify(reply);
    const at = line.indexOf(quoted);
    if (at < 0) continue;
    const before = own_copy(line.slice(0, at));
    const after = own_copy(line.slice(at + quoted.length));
    Object.defineProperty(event, "text", {
      enumerable: true,
      configurable: true,
      get: () => before + JSON.stringify(reply) + after,
    });
    return true;
  }
  return false;
}
