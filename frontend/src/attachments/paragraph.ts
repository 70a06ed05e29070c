// Attachments reach an agent only as text: a paragraph of absolute paths
// appended to the prompt, parsed back when the message is shown. Names and
// paths are written as JSON strings, so quotes, backslashes and line breaks
// in them can never break the paragraph's one-line-per-file shape.
import type { Language } from "../text/both_texts";

export interface Attachment {
  readonly name: string;
  readonly path: string;
}

export const ATTACHMENT_HEADERS = {
  zh: "附件（本地文件路径）：",
  en: "Attachments (local file paths):",
} as const satisfies Record<Language, string>;

export function append_attachment_paragraph(
  text: string,
  attachments: readonly Attachment[],
  language: Language,
): string {
  const trimmed = text.trim();
  if (attachments.length === 0) return trimmed;
  const lines = attachments.map(({ name, path }) => `- ${JSON.stringify(name)}: ${JSON.stringify(path)}`);
  const paragraph = [ATTACHMENT_HEADERS[language], ...lines].join("\n");
  return trimmed === "" ? paragraph : `${trimmed}\n\n${paragraph}`;
}

// The JSON string that starts at `at` (a double quote) and where it ends, or
// null when there is none there.
function read_json_string(line: string, at: number): { value: string; end: number } | null {
  if (line[at] !== '"') return null;
  for (let index = at + 1; index < line.length; index += 1) {
    const char = line[index];
    if (char === "\\") {
      index += 1;
    } else if (char === '"') {
      try {
        return { value: JSON.parse(line.slice(at, index + 1)) as string, end: index + 1 };
      } catch {
        return null;
      }
    }
  }
  return null;
}

// "- " + name + ": " + path, both JSON strings, a non-empty name and an absolute path.
function parse_attachment_line(line: string): Attachment | null {
  if (!line.startsWith("- ")) return null;
  const name = read_json_string(line, 2);
  if (name === null || name.value === "" || !line.startsWith(": ", name.end)) return null;
  const path = read_json_string(line, name.end + 2);
  if (path === null || path.end !== line.length || !path.value.startsWith("/")) return null;
  return { name: name.value, path: path.value };
}

export interface ParsedMessage {
  readonly text: string;
  readonly attachments: readonly Attachment[];
}

// The message text without its attachment paragraph and the attachments;
// a text whose paragraph is not exactly in shape comes back whole, with no
// attachments.
export function parse_attachment_paragraph(text: string): ParsedMessage {
  const whole: ParsedMessage = { text, attachments: [] };
  // The later of the two headers wins: the interface language may have
  // changed between sending and reading.
  let start = -1;
  let header = "";
  for (const candidate of [ATTACHMENT_HEADERS.zh, ATTACHMENT_HEADERS.en]) {
    const at = text.lastIndexOf(candidate + "\n");
    if (at > start) [start, header] = [at, candidate];
  }
  if (start < 0) return whole;
  if (start > 0 && !text.slice(0, start).endsWith("\n\n")) return whole;
  const attachments: Attachment[] = [];
  for (const line of text.slice(start + header.length + 1).trimEnd().split("\n")) {
    const attachment = parse_attachment_line(line);
    if (attachment === null) return whole;
    attachments.push(attachment);
  }
  return { text: text.slice(0, start).trimEnd(), attachments };
}

const IMAGE_EXTENSION = /\.(png|jpe?g|gif|webp|avif|bmp|ico|tiff?|heic|heif)$/i;

export function is_image_attachment(attachment: Attachment): boolean {
  return IMAGE_EXTENSION.test(attachment.path);
}
