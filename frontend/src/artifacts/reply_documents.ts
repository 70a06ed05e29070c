// What one reply holds for the artifact list: the documents written in its
// fenced blocks, whether the whole reply is an HTML document, and the link
// targets of the text outside its fenced blocks. Worked out once per message
// object: messages are immutable, so a changed text comes as a new object.
import { extract_links, local_path_target, type ResolvedLink } from "../markdown";
import { memo_by_identity, type ChatMessage } from "../state";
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
// not yet closed) is read again.
interface ReadSoFar {
  readonly text: string;
  readonly offset: number;
  readonly outside: readonly string[];
  readonly documents: readonly ReplyDocument[];
}

// The line from `at` (without its line break) and where the next begins, or
// -1 when it is the text's last line, which may still grow.
function line_at(text: string, at: number): { readonly line: string; readonly next: number } {
  const end = text.indexOf("\n", at);
  if (end < 0) return { line: text.slice(at), next: -1 };
  return { line: text.slice(at, end > at && text[end - 1] === "\r" ? end - 1 : end), next: end + 1 };
}

// The text's documents and its lines outside blocks, read on from `from`.
function read_lines(text: string, from: ReadSoFar | undefined) {
  const outside = from === undefined ? [] : from.outside.slice();
  const documents = from === undefined ? [] : from.documents.slice();
  let at: number = from?.offset ?? 0;
  // Where reading may go on next time, and how much it had found by then:
  // plain numbers, set on every line of a long reply.
  let kept_offset = at;
  let kept_outside = outside.length;
  let kept_documents = documents.length;
  const keep = (offset: number) => {
    kept_offset = offset;
    kept_outside = outside.length;
    kept_documents = documents.length;
  };
  while (at >= 0) {
    const { line, next } = line_at(text, at);
    const opening = opening_fence.exec(line);
    if (opening === null) {
      outside.push(line);
      if (next >= 0) keep(next);
      at = next;
      continue;
    }
    const fence = opening[1];
    let end = next;
    let closing: { readonly line: string; readonly next: number } | null = null;
    while (end >= 0) {
      const candidate = line_at(text, end);
      if (closes(candidate.line, fence)) {
        closing = candidate;
        break;
      }
      end = candidate.next;
    }
    // A block never closed runs to the end and yields nothing.
    if (closing === null) break;
    const info = document_info.exec(opening[2].trim());
    if (info !== null) {
      const number = documents.length + 1;
      const kind = info[1].toLowerCase().startsWith("htm") ? "html" : "markdown";
      const name = document_name(info[2]) ?? `Response document-${number}${kind === "html" ? ".html" : ".md"}`;
      documents.push({ number, kind, name, content: block_content(text, next, end) });
    }
    if (closing.next >= 0) keep(closing.next);
    at = closing.next;
  }
  const so_far: ReadSoFar = {
    text, offset: kept_offset, outside: outside.slice(0, kept_outside), documents: documents.slice(0, kept_documents),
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

// What was read of the replies last read, by message id: a streaming reply
// comes as a new message with a longer text on every event.
const read_so_far = new Map<string, ReadSoFar>();
const REPLIES_KEPT = 16;

function read_reply(message: ChatMessage): ReplyContents {
  const { text } = message;
  const earlier = read_so_far.get(message.id);
  const from = earlier !== undefined && text.length >= earlier.offset && text.startsWith(earlier.text.slice(0, earlier.offset)) ? earlier : undefined;
  const { outside, documents, so_far } = read_lines(text, from);
  read_so_far.delete(message.id);
  if (message.streaming === true) {
    read_so_far.set(message.id, so_far);
    if (read_so_far.size > REPLIES_KEPT) read_so_far.delete(read_so_far.keys().next().value!);
  }
  if (message.streaming !== true && whole_html.test(text)) {
    return { documents, whole_html: text, links: [] };
  }
  return { documents, whole_html: null, links: extract_links(outside.join("\n"), { settled: message.streaming !== true }) };
}

export const reply_contents = memo_by_identity(read_reply);
