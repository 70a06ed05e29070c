// Whether a line's text is one whole JSON value. A text that opens an object or
// a list can only parse once it also closes it, so that cheap test comes first
// and a growing line is parsed only when it can be whole.

import type { JsonValue } from "../state";

export type ParseResult = { readonly ok: true; readonly value: JsonValue } | { readonly ok: false };

const FAILED: ParseResult = { ok: false };

function is_blank_code(code: number): boolean {
  // The white space `String.prototype.trim` removes that a line can hold.
  return code === 0x20 || (code >= 0x09 && code <= 0x0d) || code === 0xa0 || code === 0xfeff
    || code === 0x1680 || (code >= 0x2000 && code <= 0x200a) || code === 0x2028 || code === 0x2029
    || code === 0x202f || code === 0x205f || code === 0x3000;
}

// The first character after leading white space, or "" for a blank text.
export function first_visible(text: string): string {
  for (let index = 0; index < text.length; index += 1) {
    if (!is_blank_code(text.charCodeAt(index))) return text[index];
  }
  return "";
}

// The last character before trailing white space, or "" for a blank text.
export function last_visible(text: string): string {
  for (let index = text.length - 1; index >= 0; index -= 1) {
    if (!is_blank_code(text.charCodeAt(index))) return text[index];
  }
  return "";
}

export function is_blank(text: string): boolean {
  return first_visible(text) === "";
}

// What a JSON value can begin and end with: a plain output line fails these
// tests at once instead of throwing from the parser.
const VALUE_FIRST = new Set('"-0123456789tfn');
const VALUE_LAST = new Set('"0123456789el');

// False when the text cannot be one JSON value by its first and last visible
// characters: an object or a list it does not close, or a plain word.
export function can_be_complete(first: string, last: string): boolean {
  if (first === "{") return last === "}";
  if (first === "[") return last === "]";
  return VALUE_FIRST.has(first) && VALUE_LAST.has(last);
}

export function parse_json(text: string): ParseResult {
  try {
    return { ok: true, value: JSON.parse(text) as JsonValue };
  } catch {
    return FAILED;
  }
}

// The value of a complete JSON text, by the cheap test first.
export function parse_complete(text: string): ParseResult {
  return can_be_complete(first_visible(text), last_visible(text)) ? parse_json(text) : FAILED;
}

// Brackets still open outside strings in a text read piece by piece. A whole
// JSON value closes every bracket it opens and ends outside a string, so while
// that does not hold a growing line need not be parsed at all. Inside strings
// (most of a long line) the scan jumps from quote to quote.
export class BracketBalance {
  private depth = 0;
  private in_string = false;
  // Inside a string, the text so far ends with an unpaired backslash.
  private escaping = false;

  add(piece: string): void {
    let { depth, in_string, escaping } = this;
    const length = piece.length;
    let index = 0;
    while (index < length) {
      if (in_string) {
        if (escaping) {
          escaping = false;
          index += 1;
          continue;
        }
        const quote = piece.indexOf('"', index);
        const end = quote === -1 ? length : quote;
        let run = 0;
        while (end - run - 1 >= index && piece.charCodeAt(end - run - 1) === 0x5c) run += 1;
        if (quote === -1) {
          escaping = run % 2 === 1;
          break;
        }
        if (run % 2 === 0) in_string = false;
        index = quote + 1;
        continue;
      }
      const code = piece.charCodeAt(index);
      if (code === 0x22) in_string = true;
      else if (code === 0x7b || code === 0x5b) depth += 1;
      else if (code === 0x7d || code === 0x5d) depth -= 1;
      index += 1;
    }
    this.depth = depth;
    this.in_string = in_string;
    this.escaping = escaping;
  }

  get closed(): boolean {
    return this.depth === 0 && !this.in_string;
  }
}
