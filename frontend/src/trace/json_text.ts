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

// True unless the text opens an object or a list that it does not close.
export function can_be_complete(first: string, last: string): boolean {
  if (first === "{") return last === "}";
  if (first === "[") return last === "]";
  return first !== "";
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
