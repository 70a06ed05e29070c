// @vitest-environment node
import { describe, expect, test } from "vitest";
import { is_web_target, local_path_target, message_url_transform, resolve_link, resolve_link_target } from "./link_target";

describe("local_path_target", () => {
  test.each([
    // [text, strict, expected]
    ["docs/plan.md:12", true, "docs/plan.md"],
    ["docs/plan.md:12:4", true, "docs/plan.md"],
    ["./src/main.ts", true, "src/main.ts"],
    ["<docs/a b.md>", true, "docs/a b.md"],
    ["docs/%E8%AE%A1%E5%88%92.md", true, "docs/计划.md"],
    ["docs/bad%E8.md", true, "docs/bad%E8.md"],
    ["report.pdf?page=2#x", true, "report.pdf"],
    ["README.md", true, "README.md"],
    ["my notes.md", true, null],
    ["Makefile", true, null],
    ["Makefile", false, "Makefile"],
    ["bin/tool", true, null],
    ["bin/tool", false, "bin/tool"],
    ["archive.verylongextension1", true, null],
    ["file:///home/me/a%20b.md", true, "/home/me/a b.md"],
    ["FILE://localhost/etc/x.txt", true, "/etc/x.txt"],
    ["file://server/share/x.txt", true, null],
    ["javascript:alert(1)", false, null],
    ["mailto:me@example.com", false, null],
    ["//cdn.example.com/x.js", false, null],
    ["C:\\work\\x.md", false, null],
    ["a\u0007b.md", false, null],
    ["", false, null],
    ["   ", false, null],
  ])("%j (strict %s) gives %j", (text, strict, expected) => {
    expect(local_path_target(text, strict)).toBe(expected);
  });
});

describe("resolve_link_target", () => {
  test.each([
    // [target, loose, expected]
    ["HTTPS://Example.COM", true, "https://example.com/"],
    ["https://user:pw@example.com/", true, null],
    ["#section", true, null],
    ["javascript:alert(1)", true, null],
    ["mailto:me@example.com", true, null],
    ["ftp://example.com/x.txt", true, null],
    ["README.md", false, null],
    ["docs/README.md", false, "docs/README.md"],
    ["docs%2FREADME.md", false, "docs/README.md"],
    ["README.md", true, "README.md"],
    ["bin/tool", true, "bin/tool"],
    ["./https://example.com/a", true, "https://example.com/a"],
  ])("%j (loose %s) gives %j, a web link when it reads as one", (target, loose, expected) => {
    expect(resolve_link_target(target, loose)).toBe(expected);
    const link = resolve_link(target, loose);
    expect(link === null ? null : [link.target, link.web]).toEqual(expected === null ? null : [expected, is_web_target(expected)]);
  });
});

describe("message_url_transform", () => {
  test.each([
    ["#fn-1", "#fn-1"],
    ["https://example.com/a b", ""],
    ["https://example.com/a", "https://example.com/a"],
    ["docs/a.md", "docs/a.md"],
    ["javascript:alert(1)", ""],
    ["docs/\u0000a.md", ""],
  ])("%j becomes %j", (url, expected) => {
    expect(message_url_transform(url)).toBe(expected);
  });
});
