// @vitest-environment node
import fc from "fast-check";
import { describe, expect, it } from "vitest";
import table from "../../../tests/shell/web_links.json";
import { normalize_web_link } from "./web_link";

// The same table the native link check is tested with: both checks must give
// the same answer for every row.
describe.each(table.groups)("$about", ({ cases }) => {
  it.each(cases as Array<[string, string | null]>)("%j gives %j", (link, opened) => {
    expect(normalize_web_link(link)).toBe(opened);
  });
});

describe("what is not a link", () => {
  it.each([[undefined], [null], [42], [{}], ["https://[::1"], ["https://exa mple.com"]])("%j gives null without throwing", (value) => {
    expect(normalize_web_link(value)).toBeNull();
  });
});

describe("properties", () => {
  it("never throws, and a normalized link normalizes to itself", () => {
    const text = fc.oneof(fc.string({ unit: "binary" }), fc.webUrl({ withQueryParameters: true, withFragments: true }));
    fc.assert(
      fc.property(text, (link) => {
        const opened = normalize_web_link(link);
        expect(opened === null || normalize_web_link(opened) === opened).toBe(true);
      }),
    );
  });
});
