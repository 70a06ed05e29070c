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
