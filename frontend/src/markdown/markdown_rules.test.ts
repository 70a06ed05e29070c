// @vitest-environment node
import fc from "fast-check";
import type { Blockquote, Link, Nodes, Root } from "mdast";
import remarkGfm from "remark-gfm";
import remarkParse from "remark-parse";
import { unified } from "unified";
import { describe, expect, test } from "vitest";
import { mark_alerts } from "./alerts";
import { extract_link_targets, parse_markdown } from "./extract_links";
import { resolve_link_target } from "./link_target";

function links(tree: Nodes): { url: string; text: string }[] {
  const found: { url: string; text: string }[] = [];
  const walk = (node: Nodes) => {
    if (node.type === "link") found.push({ url: node.url, text: text_of(node) });
    if ("children" in node) node.children.forEach(walk);
  };
  walk(tree);
  return found;
}

function text_of(node: Nodes): string {
  if ("value" in node) return node.value;
  return "children" in node ? node.children.map(text_of).join("") : "";
}

describe("path auto-linking", () => {
  test.each([
    ["See docs/plan.md:12 for details", [{ url: "docs/plan.md", text: "docs/plan.md:12" }]],
    ["Wrote ./out/report.html, and ../notes.txt.", [{ url: "out/report.html", text: "./out/report.html" }]],
    ["生成了：报告/结果.md。", [{ url: "报告/结果.md", text: "报告/结果.md" }]],
    ["（见 data/表格.csv）", [{ url: "data/表格.csv", text: "data/表格.csv" }]],
    ["Open ~/work/a.pdf!", [{ url: "~/work/a.pdf", text: "~/work/a.pdf" }]],
    ["Just README.md here", []],
    ["x=docs/plan.md is glued", []],
    ["docs/plan.mdx is another type", []],
    ["```\ndocs/plan.md:12\n```", []],
    ["[docs/plan.md](https://example.com)", [{ url: "https://example.com", text: "docs/plan.md" }]],
    ["`README.md`", []],
    ["`src/app/main.ts`", [{ url: "src/app/main.ts", text: "src/app/main.ts" }]],
    ["Two: a/x.md and b/y.json", [{ url: "a/x.md", text: "a/x.md" }, { url: "b/y.json", text: "b/y.json" }]],
  ])("%j", (text, expected) => {
    expect(links(parse_markdown(text))).toEqual(expected);
  });
});

function alert_of(text: string): Blockquote {
  const tree: Root = unified().use(remarkParse).use(remarkGfm).parse(text);
  mark_alerts(tree, text);
  return tree.children[0] as Blockquote;
}

describe("alerts", () => {
  test.each([
    ["> [!WARNING]\n> Mind the gap", "warning", "WarningMind the gap"],
    ["> [!NOTE]", "note", "Note"],
    ["> [!TIP]  \n> Hard break after the marker", "tip", "TipHard break after the marker"],
    ["> [!CAUTION]\n>\n> Second paragraph", "caution", "CautionSecond paragraph"],
  ])("%j is an alert", (text, type, content) => {
    const quote = alert_of(text);
    expect(quote.data).toMatchObject({ hProperties: { dataMarkdownAlert: type } });
    expect(quote.children[0]).toMatchObject({ type: "paragraph", children: [{ type: "strong" }] });
    expect(text_of(quote)).toBe(content);
  });

  test.each([
    "> [!WARNING] text on the same line",
    "> \\[!WARNING]\n> escaped",
    "> [!warning]\n> lower case",
    "> [!DANGER]\n> unknown",
    "> **[!NOTE]**",
  ])("%j stays as written", (text) => {
    const quote = alert_of(text);
    expect(quote.data).toBeUndefined();
    expect(quote.children[0]).not.toMatchObject({ children: [{ type: "strong", children: [{ value: "Note" }] }] });
  });

  test("only top-level blockquotes", () => {
    const text = "- item\n\n  > [!NOTE]\n  > nested";
    const tree: Root = unified().use(remarkParse).use(remarkGfm).parse(text);
    mark_alerts(tree, text);
    expect(JSON.stringify(tree)).not.toContain("dataMarkdownAlert");
  });
});

describe("extract_link_targets", () => {
  test("links, images, references and bare paths in first-appearance order, once each", () => {
    const text = [
      "See [the site](https://Example.com) and out/a.md, then",
      "![chart](img/chart.png) [again][site] [missing][nope]",
      "[mail](mailto:x@example.com) [anchor](#top) `lib/b.json`",
      "[site]: https://example.com",
    ].join("\n");
    expect(extract_link_targets(text)).toEqual(["https://example.com/", "out/a.md", "img/chart.png", "lib/b.json"]);
  });

  test("a definition declared twice keeps its first URL", () => {
    expect(extract_link_targets("[x][d]\n\n[d]: first.md\n[d]: second.md")).toEqual(["first.md"]);
  });

  test("blocks parse alone, a reference reaching its definition across blocks, and a streaming reply's last block waits", () => {
    const text = "See out/a.md here\n\nNow [it][d].\n\n[d]: b/c.md\n\nStill writing lib/d.json";
    expect(extract_link_targets(text)).toEqual(["out/a.md", "b/c.md", "lib/d.json"]);
    expect(extract_link_targets("See out/a.md here\n\nStill writing lib/d.json\n", { settled: false })).toEqual(["out/a.md"]);
    expect(extract_link_targets("One growing paragraph lib/d.json", { settled: false })).toEqual([]);
  });

  test("blocks left unparsed for want of link syntax hold no target a whole parse finds", () => {
    const piece = fc.constantFrom(
      "word ", "docs", "/", "&#47;", "&sol;", "%2F", ".md", ".ts", "`", "```\n", "[a](b/c.md)", "![i](p.png)", "<https://x.org>",
      "https://y.org ", "www.z.org ", "a@b.org ", "- ", "\n", "\n\n", "`src/a.ts`", "(", ")",
    );
    const whole_parse = (text: string) => {
      const found = new Set<string>();
      const walk = (node: Nodes) => {
        if (node.type === "link" || node.type === "image") {
          const target = resolve_link_target(node.url);
          if (target !== null) found.add(target);
        }
        if ("children" in node) node.children.forEach(walk);
      };
      walk(parse_markdown(text));
      return found;
    };
    fc.assert(fc.property(fc.array(piece, { maxLength: 60 }), (pieces) => {
      const text = pieces.join("");
      expect(new Set(extract_link_targets(text))).toEqual(whole_parse(text));
    }), { numRuns: 300 });
  });
});

test("links keep their own node type", () => {
  const [link] = links(parse_markdown("x docs/a.md")) as unknown as Link[];
  expect(link).toBeDefined();
});
