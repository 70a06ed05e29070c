// What one reply holds for the artifact list: the documents written in its
// fenced blocks, whether the whole reply is an HTML document, and the link
// targets of the text outside its fenced blocks. Worked out once per message
// object: messages are immutable, so a changed text comes as a new object.
import { extract_links_steps, local_path_target, MARKDOWN_REPLY_LIMIT, type ResolvedLink } from "../markdown";
import { finish_steps, type ChatMessage } from "../state";
import { grown_text_of, type GrownText } from "../text/grown_text";
import { last_segment } from "./paths";

export interface ReplyDocument {
  // 1, 2, … within the message.
  readonly number: number;
  readonly kind: "html" | "markdown";
  readonly name: string;
  readonly content: string;
}

export interface ReplyContents {
  readonly documents: readonly ReplyDocument[];
  // The whole text, when it is one HTML document and no longer streaming.
  readonly whole_html: string | null;
  // Links of the text outside fenced blocks; none for a whole HTML reply.
  readonly links: readonly ResolvedLink[];
}

const opening_fence = /^ {0,3}(`{3,}|~{3,})(.*)$/;
const document_info = /^(html?|markdown|md)\b(.*)$/is;
const whole_html = /^\s*(?:<!doctype[^>]*>\s*)?<html[\s>/][\s\S]*<\/html>\s*$/i;

// How much of a grown text's start is looked at before all of it is.
const HTML_START_CHARS = 1024;

// Whether the text is one HTML document. Such a document begins, after blank
// space, with "<": a text grown by appending is tested whole only then, as
// testing all of it has the engine copy it into one string that lasts.
function is_whole_html(text: string, grown: GrownText | undefined): boolean {
  const start = grown === undefined ? text : grown.start(HTML_START_CHARS);
  const first = /\S/.exec(start);
  if (first === null ? start.length === text.length : first[0] !== "<") return false;
  return whole_html.test(text);
}

function closes(line: string, fence: string): boolean {
  const match = /^ {0,3}(`{3,}|~{3,})[ \t]*$/.exec(line);
  return match !== null && match[1][0] === fence[0] && match[1].length >= fence.length;
}

// The name an info text gives its document, when it names a file.
function document_name(rest: string): string | null {
  let name = rest.trim().replace(/^(?:filename|title)=/i, "");
  const quoted = /^(["'])(.*)\1$/s.exec(name);
  if (quoted !== null) name = quoted[2];
  const path = local_path_target(name, true);
  return path === null ? null : last_segment(path);
}

// Where reading a reply's text stopped for good: the start of a line outside
// any block, every line before it complete. A reply that grows by appending
// is read on from there; the rest (a last line still being written, a block
// not yet closed) is read again. `outside` holds the lines outside blocks as
// pieces of whole lines, each piece its lines joined by "\n".
interface ReadSoFar {
  readonly text: string;
  readonly offset: number;
  readonly outside: readonly string[];
  readonly documents: readonly ReplyDocument[];
  // The text's pieces, when it grew by appending.
  readonly grown?: GrownText;
  // The lines outside blocks read for good are longer than links are read
  // in, and so is anything the text grows to: they are no longer kept (a
  // long run's output held a second copy of all it printed).
  readonly beyond_links?: boolean;
}

// Whether the line from `at` may open or close a fence: after at most three
// spaces, a backtick or a tilde. Other lines are never cut out of the text:
// a long reply has thousands.
function may_be_fence(text: string, at: number): boolean {
  let index = at;
  while (index < at + 3 && text.charCodeAt(index) === 32) index += 1;
  const code = text.charCodeAt(index);
  return code === 96 || code === 126;
}

// The line from `at` without its line break: a "\r" before the break is
// dropped, one at the very end (a line still being written) is not.
function line_from(text: string, at: number, newline: number): string {
  if (newline < 0) return text.slice(at);
  return text.slice(at, newline > at && text[newline - 1] === "\r" ? newline - 1 : newline);
}

// The text's documents and its lines outside blocks, read on from `from`.
function read_lines(text: string, from: ReadSoFar | undefined) {
  const outside = from === undefined ? [] : from.outside.slice();
  const documents = from === undefined ? [] : from.documents.slice();
  let at: number = from?.offset ?? 0;
  // The outside lines not yet added to `outside`: those from `run` on, when
  // `in_run`; they are added as one piece where a block or the text begins.
  let run = at;
  let in_run = false;
  // Where reading may go on next time, and how much it had found by then
  // (the piece from `kept_run` to `kept_offset` included, when there is one).
  let kept_offset = at;
  let kept_outside = outside.length;
  let kept_documents = documents.length;
  let kept_run = -1;
  while (at >= 0) {
    const newline = text.indexOf("\n", at);
    const next = newline < 0 ? -1 : newline + 1;
    const opening = may_be_fence(text, at) ? opening_fence.exec(line_from(text, at, newline)) : null;
    if (opening === null) {
      if (!in_run) {
        run = at;
        in_run = true;
      }
      if (next >= 0) {
        kept_offset = next;
        kept_outside = outside.length;
        kept_documents = documents.length;
        kept_run = run;
      }
      at = next;
      continue;
    }
    const fence = opening[1];
    let end = next;
    let closing_next = -2;
    while (end >= 0) {
      const line_end = text.indexOf("\n", end);
      if (may_be_fence(text, end) && closes(line_from(text, end, line_end), fence)) {
        closing_next = line_end < 0 ? -1 : line_end + 1;
        break;
      }
      end = line_end < 0 ? -1 : line_end + 1;
    }
    // A block never closed runs to the end and yields nothing.
    if (closing_next === -2) break;
    if (in_run) outside.push(block_content(text, run, at));
    in_run = false;
    const info = document_info.exec(opening[2].trim());
    if (info !== null) {
      const number = documents.length + 1;
      const kind = info[1].toLowerCase().startsWith("htm") ? "html" : "markdown";
      const name = document_name(info[2]) ?? `Response document-${number}${kind === "html" ? ".html" : ".md"}`;
      documents.push({ number, kind, name, content: block_content(text, next, end) });
    }
    if (closing_next >= 0) {
      kept_offset = closing_next;
      kept_outside = outside.length;
      kept_documents = documents.length;
      kept_run = -1;
    }
    at = closing_next;
  }
  const kept_piece = kept_run < 0 ? [] : [block_content(text, kept_run, kept_offset)];
  if (in_run) outside.push(at < 0 ? last_lines(text, run) : block_content(text, run, at));
  const so_far: ReadSoFar = {
    text, offset: kept_offset, outside: [...outside.slice(0, kept_outside), ...kept_piece], documents: documents.slice(0, kept_documents),
  };
  return { outside, documents, so_far };
}

// The lines of a block from `start` to the line at `end` (its closing
// fence), joined by "\n" as the reader gives lines: without their breaks'
// "\r" and without the break before the closing fence.
function block_content(text: string, start: number, end: number): string {
  if (end <= start) return "";
  const content = text.slice(start, text[end - 2] === "\r" ? end - 2 : end - 1);
  return content.includes("\r\n") ? content.replace(/\r\n/g, "\n") : content;
}

// The lines from `start` to the end of the text, joined the same way.
function last_lines(text: string, start: number): string {
  const content = text.slice(start);
  return content.includes("\r\n") ? content.replace(/\r\n/g, "\n") : content;
}

// The length of the pieces joined by "\n".
function joined_length(pieces: readonly string[]): number {
  return pieces.reduce((length, piece) => length + piece.length + 1, -1);
}

// What was read of the replies last read, by message id: a streaming reply
// comes as a new message with a longer text on every event.
const read_so_far = new Map<string, ReadSoFar>();
const REPLIES_KEPT = 16;

// Whether a text is read on from what was read of `earlier`. A text grown by
// appending is known to begin with the earlier one by its pieces, and only
// what follows the offset is read: comparing or searching it would have the
// engine copy all of it.
function reads_on(message: ChatMessage, earlier: ReadSoFar | undefined, grown: GrownText | undefined): earlier is ReadSoFar {
  if (earlier === undefined) return false;
  if (grown !== undefined && earlier.grown !== undefined && grown.continues(earlier.grown)) return true;
  return message.text.length >= earlier.offset && message.text.startsWith(earlier.text.slice(0, earlier.offset));
}

function* read_reply(message: ChatMessage): Generator<void, ReplyContents, void> {
  const { text } = message;
  const earlier = read_so_far.get(message.id);
  const grown = grown_text_of(message);
  const from = reads_on(message, earlier, grown) ? earlier : undefined;
  const base = from !== undefined && grown !== undefined ? from.offset : 0;
  const part = grown === undefined || base === 0 ? text : grown.after(base);
  const read = read_lines(part, from === undefined ? undefined : { ...from, offset: from.offset - base });
  const { outside, documents } = read;
  const beyond_links = from?.beyond_links === true || joined_length(read.so_far.outside) > MARKDOWN_REPLY_LIMIT;
  const so_far: ReadSoFar = {
    ...read.so_far, text, offset: read.so_far.offset + base, grown, ...(beyond_links ? { outside: [], beyond_links } : {}),
  };
  read_so_far.delete(message.id);
  if (message.streaming === true) {
    read_so_far.set(message.id, so_far);
    if (read_so_far.size > REPLIES_KEPT) read_so_far.delete(read_so_far.keys().next().value!);
  }
  if (message.streaming !== true && is_whole_html(text, grown)) {
    return { documents, whole_html: text, links: [] };
  }
  // Too long for links (as `extract_links_steps` judges it) is known without joining the pieces.
  const too_long = beyond_links || joined_length(outside) > MARKDOWN_REPLY_LIMIT;
  return { documents, whole_html: null, links: too_long ? [] : yield* extract_links_steps(outside.join("\n"), { settled: message.streaming !== true }) };
}

const read = new WeakMap<ChatMessage, ReplyContents>();

// What the reply holds, read a step at a time (a step per block of links
// parsed) when it was not read before; a read left unfinished is started
// again, its blocks parsed so far kept.
export function* reply_contents_steps(message: ChatMessage): Generator<void, ReplyContents, void> {
  let contents = read.get(message);
  if (contents === undefined) read.set(message, (contents = yield* read_reply(message)));
  return contents;
}

export function reply_contents(message: ChatMessage): ReplyContents {
  return finish_steps(reply_contents_steps(message));
}

// Whether the reply was read already, so that asking for it costs nothing.
export function reply_read(message: ChatMessage): boolean {
  return read.has(message);
}

// A line looked over for a fence costs about this share of a character
// parsed for links.
const SCANNED_PER_PARSED = 64;

// What reading the reply still costs, in characters parsed for links: none
// once read; for a streaming reply grown by appending since it was last
// read, only what it grew by, and a small share of that once its text is
// beyond what links are read in (its new lines are then only looked over
// for fenced documents). Else its whole text.
export function reply_unread_chars(message: ChatMessage): number {
  if (read.has(message)) return 0;
  const earlier = read_so_far.get(message.id);
  const grown = grown_text_of(message);
  if (earlier?.grown === undefined || grown === undefined || !grown.continues(earlier.grown)) return message.text.length;
  const added = message.text.length - earlier.offset;
  return earlier.beyond_links === true ? Math.ceil(added / SCANNED_PER_PARSED) : added;
}
