// @vitest-environment node
import { describe, expect, it } from "vitest";
import { active_reference_query, insert_reference } from "./reference_query";

// The caret is where "|" stands.
const at_caret = (marked: string) => active_reference_query(marked.replace("|", ""), marked.indexOf("|"));

describe("the active reference query", () => {
  it.each<[string, string | null]>([
    ["@|", ""],
    ["@src/ma|", "src/ma"],
    ["see @read|", "read"],
    ["line\n@read|", "read"],
    ["tab\t@read|", "read"],
    ["see @read| more", "read"],
    ["see @rea|d", "rea"],
    ["mail me@host|", null],
    ["see @read |", null],
    ['see @"read|', null],
    ["see @@read|", null],
    ["see @a@b|", null],
    ["no query|", null],
    ["|@read", null],
  ])("%j gives %j", (marked, query) => {
    expect(at_caret(marked)?.query ?? null).toBe(query);
  });

  it("runs from the @ to the caret", () => {
    expect(at_caret("see @src|")).toEqual({ start: 4, end: 8, query: "src" });
  });

  it("is replaced by the path as a JSON string and a space, the caret after it", () => {
    const query = at_caret("see @pl| now")!;
    expect(insert_reference("see @pl now", query, '/w/a "b".md')).toEqual({
      text: 'see @"/w/a \\"b\\".md"  now',
      caret: 'see @"/w/a \\"b\\".md" '.length,
    });
  });
});
