// Bounds on what a reply costs to draw. An agent may print anything, and the
// Markdown parser's cost grows much faster than the text for nested lists,
// quotes and brackets, so every block is judged before it is parsed: small
// plain shapes on the page's thread, larger ones away from it under a time
// limit, and shapes no parse could finish in time as the text they are.
// Stored output is never changed: only what is drawn is bounded.

// Deeper container nesting (lists, quotes, indentation levels) or bracket
// nesting than this is never parsed.
export const MARKDOWN_DEPTH_LIMIT = 32;
// A block longer than this is shown as text.
export const MARKDOWN_BLOCK_LIMIT = 64 * 1024;
// A reply longer than this is shown as text: its first screenful and its
// last, with the rest between them on demand.
export const MARKDOWN_REPLY_LIMIT = 256 * 1024;
// What a long text shows at once, and what each "Show more" adds.
export const FIRST_SCREENFUL = 16 * 1024;
export const MORE_TEXT = 256 * 1024;

// Parsed on the page's thread only when small, shallow and with few list
// items: their cost is a few milliseconds. A lone code fence parses in
// linear time, so it may be long.
const INLINE_PARSE_LIMIT = 3000;
const INLINE_DEPTH_LIMIT = 3;
const INLINE_CONTAINER_LIMIT = 60;

export type BlockShape = "inline" | "off_thread" | "text";

const fence_open = /^ {0,3}(`{3,}|~{3,})[^\n]*\n/;

// True when the block is one fenced code block and nothing else.
export function is_lone_fence(block: string): boolean {
  const open = fence_open.exec(block);
  if (!open) return false;
  const marker = open[1];
  const body = block.slice(open[0].length).replace(/\s+$/, "");
  const last_line_start = body.lastIndexOf("\n") + 1;
  const closing = body.slice(last_line_start).trim();
  if (!closing.startsWith(marker[0].repeat(marker.length)) || /[^`~]/.test(closing) || closing[0] !== marker[0]) return false;
  // No other fence closes before the last line.
  const inner = body.slice(0, last_line_start);
  return !new RegExp(`^ {0,3}${marker[0] === "`" ? "`" : "~"}{${marker.length},}\\s*$`, "m").test(inner);
}

interface Nesting {
  // The deepest container or bracket nesting found, stopping past the limit.
  readonly depth: number;
  // List item and quote markers in all.
  readonly containers: number;
}

// One pass over the block; stops as soon as the depth passes the limit.
export function measure_nesting(block: string): Nesting {
  let depth = 0;
  let containers = 0;
  let brackets = 0;
  let at_line_start = true;
  let index = 0;
  while (index < block.length && depth <= MARKDOWN_DEPTH_LIMIT) {
    if (at_line_start) {
      at_line_start = false;
      let columns = 0;
      while (index < block.length && (block[index] === " " || block[index] === "\t")) {
        columns += block[index] === "\t" ? 4 - (columns % 4) : 1;
        index += 1;
      }
      // Every two columns of indentation can open one more list level.
      let level = Math.floor(columns / 2);
      for (;;) {
        const char = block[index];
        const next = block[index + 1];
        if (char === ">") {
          index += 1;
        } else if ((char === "-" || char === "*" || char === "+") && (next === " " || next === "\t")) {
          index += 2;
        } else {
          const ordered = /^\d{1,9}[.)][ \t]/.exec(block.slice(index, index + 12));
          if (!ordered) break;
          index += ordered[0].length;
        }
        level += 1;
        containers += 1;
        while (block[index] === " " || block[index] === "\t") index += 1;
      }
      depth = Math.max(depth, level);
      continue;
    }
    const char = block[index];
    if (char === "\\" && block[index + 1] !== "\n") {
      index += 2;
      continue;
    }
    if (char === "\n") at_line_start = true;
    else if (char === "[") depth = Math.max(depth, (brackets += 1));
    else if (char === "]" && brackets > 0) brackets -= 1;
    index += 1;
  }
  return { depth, containers };
}

// How a finished block is drawn.
export function block_shape(block: string): BlockShape {
  if (block.length > MARKDOWN_BLOCK_LIMIT) return "text";
  if (is_lone_fence(block)) return "inline";
  const { depth, containers } = measure_nesting(block);
  if (depth > MARKDOWN_DEPTH_LIMIT) return "text";
  if (block.length <= INLINE_PARSE_LIMIT && depth <= INLINE_DEPTH_LIMIT && containers <= INLINE_CONTAINER_LIMIT) return "inline";
  return "off_thread";
}

// How far a cut moves to fall at a line end rather than within a line.
const LINE_SLACK = 1024;

// The start of a long text: `length` characters, or up to the end of the line
// they end in when that is near.
// What may be read of a long text's ends without reading all of it (a text
// grown by appending: `text/grown_text.ts`).
export interface TextEnds {
  // The first `length` characters.
  start(length: number): string;
  // The last `length` characters.
  end(length: number): string;
}

// The start of a long text: `length` characters, or up to the end of the line
// they end in when that is near. Read through `ends` when given: only the
// characters that can be in the result are looked at.
export function text_prefix(text: string, length: number, ends?: TextEnds): string {
  if (text.length <= length) return text;
  const near = ends === undefined ? text : ends.start(length + LINE_SLACK);
  const line_end = near.indexOf("\n", length - 1);
  const end = line_end !== -1 && line_end - length < LINE_SLACK ? line_end + 1 : length;
  return near.slice(0, end);
}

// The end of a long text: at most `length` characters, from the start of a
// line when one starts near. Read through `ends` as `text_prefix` is.
export function text_suffix(text: string, length: number, ends?: TextEnds): string {
  if (text.length <= length) return text;
  // The character before the last `length` says whether a line starts with them.
  const near = ends === undefined ? text : ends.end(length + 1);
  const start = near.length - length;
  const line_end = near.indexOf("\n", start - 1);
  return near.slice(line_end !== -1 && line_end - start < LINE_SLACK && line_end + 1 < near.length ? line_end + 1 : start);
}
