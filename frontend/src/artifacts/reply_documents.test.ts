import fc from "fast-check";
import { describe, expect, it } from "vitest";
import type { ChatMessage } from "../state";
import { GrownText, note_grown_text } from "../text/grown_text";
import { reply_contents } from "./reply_documents";

const reply = (text: string, streaming: boolean, id = "m"): ChatMessage => ({
  id, role: "assistant", text, createdAt: "2026-01-01T00:00:00.000Z", runId: "r", memberId: "a", streaming,
});

// A reply read as it grows is read on from where it stopped: at each length
// it must hold what reading the whole text afresh finds.
describe("a streaming reply read on as it grows", () => {
  const pieces = fc.constantFrom(
    "text ", "see [a](notes/a.md) ", "https://example.com/x ", "\n", "\r\n", "\n\n", "```html index.html\n", "```\n",
    "~~~md\n", "~~~\n", "````\n", "<p>a</p>", "# title", "`", "\r",
    // Whole HTML documents, some after more blank space than a first look reads.
    "<!DOCTYPE html>\n<html>", "<html lang=en>", "</html>\n", " ".repeat(700),
  );
  it("finds at every length what a fresh read of the text finds", () => {
    let run = 0;
    fc.assert(fc.property(fc.array(pieces, { maxLength: 40 }), (parts) => {
      run += 1;
      const id = `grown-${run}`;
      let text = "";
      for (const part of parts) {
        text += part;
        const grown = reply_contents(reply(text, true, id));
        const fresh = reply_contents(reply(text, true, `fresh-${run}-${text.length}`));
        expect(grown).toEqual(fresh);
      }
      expect(reply_contents(reply(text, false, id))).toEqual(reply_contents(reply(text, false, `fresh-${run}-end`)));
    }));
  });

  it("reads a text grown by appending from its pieces as a fresh read finds it", () => {
    let run = 0;
    fc.assert(fc.property(fc.array(pieces, { maxLength: 40 }), (parts) => {
      run += 1;
      let grown = GrownText.EMPTY;
      const grown_reply = (streaming: boolean) => {
        const message = reply(grown.text, streaming, `pieces-${run}`);
        note_grown_text(message, grown);
        return message;
      };
      for (const part of parts) {
        grown = grown.grow(part);
        expect(reply_contents(grown_reply(true))).toEqual(reply_contents(reply(grown.text, true, `fresh-${run}-${grown.text.length}`)));
      }
      expect(reply_contents(grown_reply(false))).toEqual(reply_contents(reply(grown.text, false, `fresh-${run}-end`)));
    }));
  });

  it("read on past the length links are read in, finds what a fresh read finds", () => {
    const long = fc.constantFrom(`${"x".repeat(90_000)}\n`, "see [a](a.md)\n", "```md a.md\n", "```\n", "x");
    let run = 0;
    fc.assert(fc.property(fc.array(long, { minLength: 3, maxLength: 12 }), (parts) => {
      run += 1;
      let grown = GrownText.EMPTY;
      for (const part of parts) {
        grown = grown.grow(part);
        const message = reply(grown.text, true, `long-${run}`);
        note_grown_text(message, grown);
        expect(reply_contents(message)).toEqual(reply_contents(reply(grown.text, true, `fresh-long-${run}-${grown.text.length}`)));
      }
    }), { numRuns: 30 });
  });

  it("reads a reply whose text was replaced rather than grown afresh", () => {
    reply_contents(reply("```md a.md\n# a\n```\nsee [b](b.md)\n", true, "replaced"));
    const replaced = reply_contents(reply("```md c.md\n# c\n```\n", true, "replaced"));
    expect(replaced.documents.map((each) => [each.name, each.content])).toEqual([["c.md", "# c"]]);
    expect(replaced.links).toEqual([]);
  });
});
