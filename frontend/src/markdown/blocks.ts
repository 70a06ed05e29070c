// A long streaming reply is rendered block by block so that each delta
// re-parses only its last block. The text is cut only where the parse cannot
// depend on what came before: after a blank line outside code fences and raw
// HTML blocks, before a line that starts a new top-level block. Texts with
// reference definitions or footnotes, which reach across blocks, stay whole.

export interface MarkdownBlocks {
  readonly text: string;
  // Consecutive slices of `text`; joined they give it back.
  readonly blocks: readonly string[];
  // Where reading goes on when the text grows: its last, unfinished line,
  // with what the lines before it left open. None for a text that stays whole.
  readonly resume?: Resume;
}

interface ScanState {
  readonly fence: { readonly char: string; readonly length: number } | null;
  readonly html_end: RegExp | null;
  readonly after_blank: boolean;
}

interface Resume {
  readonly at: number;
  readonly state: ScanState;
}

const cross_block = /^ {0,3}\[[^\]\n]+\]:|\[\^/m;
const fence_open = /^ {0,3}(`{3,}|~{3,})/;
const list_marker = /^(?:[-*+]|\d{1,9}[.)])(?:[ \t]|$)/;
const html_blocks: readonly [RegExp, RegExp][] = [
  [/^ {0,3}<(?:pre|script|style|textarea)(?:[\s>]|$)/i, /<\/(?:pre|script|style|textarea)>/i],
  [/^ {0,3}<!--/, /-->/],
  [/^ {0,3}<\?/, /\?>/],
  [/^ {0,3}<![A-Za-z]/, />/],
  [/^ {0,3}<!\[CDATA\[/, /\]\]>/],
];

const FRESH: ScanState = { fence: null, html_end: null, after_blank: false };

// Where a block may start: a line that begins at the margin and continues nothing.
function starts_block(line: string): boolean {
  return line !== "" && !/^[ \t]/.test(line) && !list_marker.test(line) && line.trim() !== "";
}

// The code of the first character after at most three spaces from `at`:
// a fence or an HTML block can begin only with "`", "~" or "<" there.
function first_after_indent(text: string, at: number): number {
  let index = at;
  while (index < at + 3 && text.charCodeAt(index) === 32) index += 1;
  return text.charCodeAt(index);
}

// Whether the text from `start` to `end` is only white space, as `trim` sees it.
function blank(text: string, start: number, end: number): boolean {
  for (let index = start; index < end; index += 1) {
    const code = text.charCodeAt(index);
    if (code === 32 || (code >= 9 && code <= 13)) continue;
    if (code < 128 || !/\s/.test(text[index])) return false;
  }
  return true;
}

// Whether a line may start a block: it begins at the margin and is not blank;
// a list marker is told only from the line itself.
function may_start_block(text: string, start: number, end: number): boolean {
  if (start >= end) return false;
  const first = text.charCodeAt(start);
  return first !== 32 && first !== 9 && !blank(text, start, end);
}

const BACKTICK = 96;
const TILDE = 126;
const ANGLE = 60;

// The cuts after `from` (where a block starts), read from `resume` when
// given (a point after `from` whose lines were read already), and where the
// next reading resumes. The state after a block's first line does not depend
// on what came before it, so reading on from a resume point finds what
// reading the block afresh would.
function cut_points(text: string, from: number, resume: Resume = { at: from, state: FRESH }): { cuts: number[]; resume: Resume } {
  const cuts: number[] = [];
  let { fence, html_end, after_blank } = resume.state;
  let offset = resume.at;
  // Where the last complete line ended and the state there: kept as plain
  // values, not an object per line, since a long reply has thousands.
  let next_at = -1;
  let next_fence = fence;
  let next_html_end = html_end;
  let next_after_blank = after_blank;
  while (offset < text.length) {
    const newline = text.indexOf("\n", offset);
    const end = newline === -1 ? text.length : newline + 1;
    const line_end = newline === -1 ? text.length : newline;
    const stop = line_end > offset && text.charCodeAt(line_end - 1) === 13 ? line_end - 1 : line_end;
    // The line is cut out of the text only where a pattern must read it.
    const first = first_after_indent(text, offset);
    if (fence !== null) {
      const close = first === BACKTICK || first === TILDE ? fence_open.exec(text.slice(offset, stop)) : null;
      if (close && close[1][0] === fence.char && close[1].length >= fence.length && close.input.slice(close[0].length).trim() === "") fence = null;
    } else if (html_end !== null) {
      if (html_end.test(text.slice(offset, stop))) html_end = null;
    } else {
      // Only a complete line decides: an open last line ("1") may still become a list item ("1. ").
      if (after_blank && newline !== -1 && offset > from && may_start_block(text, offset, stop) && starts_block(text.slice(offset, stop))) cuts.push(offset);
      const open = first === BACKTICK || first === TILDE ? fence_open.exec(text.slice(offset, stop)) : null;
      if (open) {
        fence = { char: open[1][0], length: open[1].length };
      } else if (first === ANGLE) {
        const shown = text.slice(offset, stop);
        const html = html_blocks.find(([start]) => start.test(shown));
        if (html && !html[1].test(shown.replace(html[0], ""))) html_end = html[1];
      }
    }
    after_blank = fence === null && html_end === null && blank(text, offset, stop);
    offset = end;
    if (newline !== -1) {
      next_at = end;
      next_fence = fence;
      next_html_end = html_end;
      next_after_blank = after_blank;
    }
  }
  const state = { fence: next_fence, html_end: next_html_end, after_blank: next_after_blank };
  return { cuts, resume: next_at < 0 ? resume : { at: next_at, state } };
}

export function split_markdown_blocks(text: string, previous: MarkdownBlocks | null = null): MarkdownBlocks {
  if (previous !== null && previous.text === text) return previous;
  const grown = previous !== null && text.startsWith(previous.text);
  // A growing text is looked at from its last line before: the lines before that were looked at already.
  if (grown && previous.resume === undefined) return { text, blocks: [text] };
  if (cross_block.test(grown ? text.slice(previous.resume!.at) : text)) return { text, blocks: [text] };
  // Growth of the same text keeps every finished block (the same strings) and reads on from its last line.
  let kept: readonly string[] = [];
  let from = 0;
  if (grown && previous.blocks.length > 1) {
    kept = previous.blocks.slice(0, -1);
    from = kept.reduce((sum, block) => sum + block.length, 0);
  }
  const blocks = [...kept];
  let start = from;
  const read = cut_points(text, from, grown ? previous.resume : undefined);
  for (const cut of read.cuts) {
    blocks.push(text.slice(start, cut));
    start = cut;
  }
  blocks.push(text.slice(start));
  return { text, blocks, resume: read.resume };
}

// At least this many characters to a piece of text shown as it came.
export const PIECE_CHARS = 1000;

// Text shown as it came, cut after the first line end once a piece has
// PIECE_CHARS characters: growing text changes only its last piece, and
// finished pieces are the same texts however far it grows. Joined, the pieces
// give the text back.
export function split_at_line_ends(text: string): string[] {
  const pieces: string[] = [];
  let start = 0;
  for (;;) {
    const end = text.indexOf("\n", start + PIECE_CHARS - 1);
    if (end < 0 || end === text.length - 1) break;
    pieces.push(text.slice(start, end + 1));
    start = end + 1;
  }
  pieces.push(text.slice(start));
  return pieces;
}
