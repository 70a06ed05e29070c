// What one reply holds for the artifact list: the documents written in its
// fenced blocks, whether the whole reply is an HTML document, and the link
// targets of the text outside its fenced blocks. Worked out once per message
// object: messages are immutable, so a changed text comes as a new object.
import { extract_link_targets, local_path_target } from "../markdown";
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
  // Link targets of the text outside fenced blocks; none for a whole HTML reply.
  readonly links: readonly string[];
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

function read_reply(message: ChatMessage): ReplyContents {
  const lines = message.text.split(/\r?\n/);
  const outside: string[] = [];
  const documents: ReplyDocument[] = [];
  let index = 0;
  while (index < lines.length) {
    const opening = opening_fence.exec(lines[index]);
    if (opening === null) {
      outside.push(lines[index]);
      index += 1;
      continue;
    }
    const fence = opening[1];
    let end = index + 1;
    while (end < lines.length && !closes(lines[end], fence)) end += 1;
    // A block never closed runs to the end and yields nothing.
    if (end >= lines.length) break;
    const info = document_info.exec(opening[2].trim());
    if (info !== null) {
      const number = documents.length + 1;
      const kind = info[1].toLowerCase().startsWith("htm") ? "html" : "markdown";
      const name = document_name(info[2]) ?? `Response document-${number}${kind === "html" ? ".html" : ".md"}`;
      documents.push({ number, kind, name, content: lines.slice(index + 1, end).join("\n") });
    }
    index = end + 1;
  }
  if (message.streaming !== true && whole_html.test(message.text)) {
    return { documents, whole_html: message.text, links: [] };
  }
  return { documents, whole_html: null, links: extract_link_targets(outside.join("\n"), { settled: message.streaming !== true }) };
}

export const reply_contents = memo_by_identity(read_reply);
