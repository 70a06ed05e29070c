// The fenced block that ends every reply: an opening line of three backticks
// and "veltrane", the JSON body, a closing line of exactly three backticks
// (each line may carry trailing blanks and a carriage return), then nothing
// but white space. Found by one pass over the lines, never by a regular
// expression over the whole reply.

export const FENCE_OPENER = "```veltrane";
const FENCE = "```";

export const REPLY_LIMIT = 1_048_576;

// The line from `start` to `end` (its line feed excluded) without one
// carriage return at its end.
function line_end(text: string, start: number, end: number): number {
  return end > start && text.charCodeAt(end - 1) === 13 ? end - 1 : end;
}

function blanks_only(text: string, from: number, to: number): boolean {
  for (let index = from; index < to; index += 1) {
    const code = text.charCodeAt(index);
    if (code !== 32 && code !== 9) return false;
  }
  return true;
}

function is_line(text: string, start: number, end: number, head: string): boolean {
  const stop = line_end(text, start, end);
  return stop - start >= head.length && text.startsWith(head, start) && blanks_only(text, start + head.length, stop);
}

function next_line_end(text: string, start: number): number {
  const end = text.indexOf("\n", start);
  return end < 0 ? text.length : end;
}

// The body of the reply's one final block, or undefined when the reply has no
// such block or anything but white space after it.
export function final_block_body(text: string): string | undefined {
  let opener = -1;
  let body_start = 0;
  for (let start = 0; start <= text.length; ) {
    const end = next_line_end(text, start);
    if (opener < 0) {
      if (is_line(text, start, end, FENCE_OPENER)) {
        opener = start;
        body_start = end + 1;
      }
    } else if (is_line(text, start, end, FENCE)) {
      return text.slice(end).trim() === "" ? text.slice(body_start, start) : undefined;
    }
    if (end >= text.length) break;
    start = end + 1;
  }
  return undefined;
}

// Whether `line` is a non-empty beginning of the opener (a block streaming in).
function opener_prefix(line: string): boolean {
  return line !== "" && line.length <= FENCE_OPENER.length && FENCE_OPENER.startsWith(line);
}

// The readable part of a reply: what comes before its block, without a block
// opener that is still arriving, trimmed.
export function strip_assistant_block(text: string): string {
  let cut = text.length;
  let fences = 0;
  let last_start = 0;
  let last_fences = 0;
  for (let start = 0; start <= text.length; ) {
    const end = next_line_end(text, start);
    if (is_line(text, start, end, FENCE_OPENER)) {
      cut = start;
      break;
    }
    last_start = start;
    last_fences = fences;
    if (text.startsWith(FENCE, start)) fences += 1;
    if (end >= text.length) break;
    start = end + 1;
  }
  if (cut === text.length) {
    // The last line, which no line feed ends yet, may be an opener arriving,
    // unless an open fence above makes it part of another block.
    const last = text.slice(last_start).replace(/\r$/, "");
    if (opener_prefix(last) && last_fences % 2 === 0) cut = last_start;
  }
  return text.slice(0, cut).trim();
}
