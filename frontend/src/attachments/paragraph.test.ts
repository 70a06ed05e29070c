// @vitest-environment node
import fc from "fast-check";
import { describe, expect, it } from "vitest";
import { append_attachment_paragraph, is_image_attachment, parse_attachment_paragraph, type Attachment } from "./paragraph";

const plan: Attachment = { name: "plan.md", path: "/work/plan.md" };
const shot: Attachment = { name: "shot.png", path: "/tmp/shot.png" };

describe("the attachment paragraph", () => {
  it("reads back what was written, under either header", () => {
    // Names and paths with quotes, backslashes, line breaks and non-Latin text.
    const awkward = fc.constantFrom('"', "\\", "\n", "\r\n", "附件", "ü", "- ", ": ", "\u2028", " ");
    const text_of = (pieces: string[]) => pieces.join("");
    const name = fc.array(fc.oneof(awkward, fc.string({ unit: "grapheme" })), { minLength: 1 }).map(text_of)
      .filter((value) => value !== "");
    const path = fc.array(fc.oneof(awkward, fc.string()), { maxLength: 6 }).map((pieces) => "/" + text_of(pieces));
    const attachment = fc.record({ name, path });
    fc.assert(fc.property(
      fc.oneof(fc.string(), fc.array(fc.oneof(awkward, fc.string({ unit: "grapheme" }))).map(text_of)),
      fc.array(attachment, { minLength: 1, maxLength: 4 }),
      fc.constantFrom("zh" as const, "en" as const),
      (text, attachments, language) => {
        const parsed = parse_attachment_paragraph(append_attachment_paragraph(text, attachments, language));
        expect(parsed).toEqual({ text: text.trim(), attachments });
      },
    ));
  });

  it.each<[string, string, Attachment[], "zh" | "en", string]>([
    ["no attachments give the trimmed text", "  hello \n", [], "en", "hello"],
    ["one attachment with empty text starts with the header", "  ", [plan], "en",
      'Attachments (local file paths):\n- "plan.md": "/work/plan.md"'],
    ["text and two attachments are one empty line apart", "Look\n", [plan, shot], "en",
      'Look\n\nAttachments (local file paths):\n- "plan.md": "/work/plan.md"\n- "shot.png": "/tmp/shot.png"'],
    ["the header follows the interface language", "看", [plan], "zh", '看\n\n附件（本地文件路径）：\n- "plan.md": "/work/plan.md"'],
  ])("%s", (_case, text, attachments, language, written) => {
    expect(append_attachment_paragraph(text, attachments, language)).toBe(written);
  });

  it.each<[string, string]>([
    ["a relative path", 'Look\n\nAttachments (local file paths):\n- "plan.md": "work/plan.md"'],
    ["an empty name", 'Attachments (local file paths):\n- "": "/a"'],
    ["a header inside a paragraph", 'Look\nAttachments (local file paths):\n- "plan.md": "/a"'],
    ["a line that is not an attachment", 'Attachments (local file paths):\n- "plan.md": "/a"\nand more'],
    ["text after the path", 'Attachments (local file paths):\n- "plan.md": "/a" x'],
    ["a bad escape", 'Attachments (local file paths):\n- "plan\\q": "/a"'],
    ["a header with nothing under it", "Look\n\nAttachments (local file paths):\n"],
  ])("leaves a message with %s as it was written", (_case, text) => {
    expect(parse_attachment_paragraph(text)).toEqual({ text, attachments: [] });
  });

  it("takes the later of the two headers, keeping an earlier one as text", () => {
    const earlier = 'Attachments (local file paths):\n- "x": "/x"';
    const text = `${earlier}\n\n附件（本地文件路径）：\n- "plan.md": "/work/plan.md"  \n`;
    expect(parse_attachment_paragraph(text)).toEqual({ text: earlier, attachments: [plan] });
  });

  it.each<[string, boolean]>([
    ["/a/b.PNG", true], ["/a/b.jpeg", true], ["/a/b.HeIf", true], ["/a/b.tif", true],
    ["/a/b.svg", false], ["/a/png", false], ["/a/b.png.txt", false],
  ])("is_image_attachment(%s) is %s", (path, image) => {
    expect(is_image_attachment({ name: "b", path })).toBe(image);
  });
});
