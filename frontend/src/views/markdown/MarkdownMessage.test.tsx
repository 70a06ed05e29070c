import { act, cleanup, fireEvent, screen, waitFor } from "@testing-library/react";
import { render_english } from "../../test-support/render_english";
import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import fc from "fast-check";
import { block_shape, FIRST_SCREENFUL, MARKDOWN_REPLY_LIMIT, MORE_TEXT, text_prefix, text_suffix } from "../../markdown";
import { GrownText } from "../../text/grown_text";
import { BlockWindow, type EndsInView } from "./block_window";
import { BLOCK_COST, COST_PER_FRAME } from "./draw_budget";
import { frame_painted } from "../../store/after_paint";
import { MarkdownMessage, OPEN_BLOCK_PARSE_LIMIT, prepare_reply_end, SCREENFUL_CHARS } from "./MarkdownMessage";

const opened = vi.hoisted(() => ({ links: [] as string[], fail: false }));
vi.mock("../../shell/commands", async (original) => ({
  ...(await original<typeof import("../../shell/commands")>()),
  open_web_link: (link: string) => {
    opened.links.push(link);
    return opened.fail ? Promise.reject(new Error("no browser")) : Promise.resolve();
  },
}));

// The sources the parser was given on this thread.
const parsed = vi.hoisted(() => ({ here: [] as string[] }));
vi.mock("../../markdown", async (original) => {
  const markdown = await original<typeof import("../../markdown")>();
  return {
    ...markdown,
    markdown_to_hast: (source: string, options: Parameters<typeof markdown.markdown_to_hast>[1]) => {
      parsed.here.push(source);
      return markdown.markdown_to_hast(source, options);
    },
    markdown_blocks_to_hast: (blocks: readonly string[], options: Parameters<typeof markdown.markdown_to_hast>[1]) => {
      parsed.here.push(blocks.join(""));
      return markdown.markdown_blocks_to_hast(blocks, options);
    },
  };
});

beforeEach(() => {
  opened.links = [];
  opened.fail = false;
});
// The first render loads the Markdown pipeline, slow on a busy machine.
vi.setConfig({ testTimeout: 30_000 });

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

// Rendered, with every block that is parsed after the first render in: a
// slice after each frame, which on a loaded machine takes longer than the
// default wait for a long text.
async function rendered(text: string, onOpenLink?: (target: string) => void): Promise<HTMLElement> {
  const { container } = await render_english(<MarkdownMessage text={text} onOpenLink={onOpenLink} />);
  await waitFor(() => expect(container.querySelector(".markdown-pending:not([data-plain])")).toBeNull(), { timeout: 15_000 });
  return container;
}

describe("links", () => {
  test.each([
    // [markdown, with opener, link text or null for plain text, expected href]
    ["[site](https://Example.com/a)", false, "site", "https://example.com/a"],
    ["[run](javascript:alert(1))", true, null, ""],
    ["[mail](mailto:me@example.com)", true, null, ""],
    ["[far](file://server/x.md)", true, null, ""],
    ["[near](file://localhost/tmp/x.md)", true, "near", "/tmp/x.md"],
    ["[near](file://localhost/tmp/x.md)", false, null, ""],
    ["See docs/plan.md:12 now", true, "docs/plan.md:12", "docs/plan.md"],
    ["`README.md` alone", true, null, ""],
    ["`src/main.ts` here", true, "src/main.ts", "src/main.ts"],
  ])("%j (opener %s)", async (text, with_opener, link_text, href) => {
    const container = await rendered(text, with_opener ? () => undefined : undefined);
    const link = container.querySelector("a");
    if (link_text === null) {
      expect(link).toBeNull();
    } else {
      expect(link?.textContent).toBe(link_text);
      expect(link?.getAttribute("href")).toBe(href);
    }
  });

  test("a path inside a fenced block stays text", async () => {
    const container = await rendered("```\ndocs/plan.md:12\n```");
    expect(container.querySelector("a")).toBeNull();
    expect(container.querySelector("pre")?.textContent).toContain("docs/plan.md:12");
  });

  test("a web link without an opener goes to the system browser and shows a failure beside it", async () => {
    const container = await rendered("[site](https://example.com)");
    const link = container.querySelector("a")!;
    expect(link.getAttribute("target")).toBe("_blank");
    expect(link.getAttribute("rel")).toBe("noopener noreferrer");
    opened.fail = true;
    const click = new MouseEvent("click", { bubbles: true, cancelable: true });
    await act(async () => link.dispatchEvent(click));
    expect(click.defaultPrevented).toBe(true);
    expect(opened.links).toEqual(["https://example.com/"]);
    expect(screen.getByRole("alert").textContent).toBe("Link could not be opened. Try again.");
  });

  test("with an opener every link goes to it and is titled for the artifacts", async () => {
    const open = vi.fn();
    const container = await rendered("[a](out/a.md) [b](https://example.com)", open);
    const [a, b] = [...container.querySelectorAll("a")];
    expect(a.title).toBe("Open in artifacts: out/a.md");
    expect(b.getAttribute("target")).toBeNull();
    fireEvent.click(a);
    fireEvent.click(b);
    expect(open.mock.calls).toEqual([["out/a.md"], ["https://example.com/"]]);
    expect(opened.links).toEqual([]);
  });

  test("an anchor scrolls within its own text only", async () => {
    const scrolled: Element[] = [];
    // jsdom does no layout.
    Element.prototype.scrollIntoView = function (this: Element) {
      scrolled.push(this);
    };
    const text = "Claim[^1]\n\n[^1]: Source";
    const first = await rendered(text);
    const second = await rendered(text);
    const ids = [first, second].map((container) => container.querySelector("li[id]")!.id);
    expect(ids[0]).not.toBe(ids[1]);
    expect(ids[0]).toMatch(/^message-.+-fn-1$/);
    fireEvent.click(second.querySelector("sup a")!);
    expect(scrolled).toEqual([second.querySelector("li[id]")]);
    expect(first.querySelector("h2")?.textContent).toBe("Footnotes");
  });
});

describe("rendering", () => {
  test("raw HTML shows as text", async () => {
    const container = await rendered("Hello <b>bold</b>\n\n<script>alert(1)</script>");
    expect(container.querySelector("b, script")).toBeNull();
    expect(container.textContent).toContain("<b>bold</b>");
    expect(container.textContent).toContain("<script>alert(1)</script>");
  });

  test("images are links and never image elements", async () => {
    const container = await rendered("![chart](https://example.com/c.png) ![](img/x.png) [![inner](https://example.com/i.png)](https://example.com)");
    expect(container.querySelector("img")).toBeNull();
    const links = [...container.querySelectorAll("a")].map((link) => link.textContent);
    expect(links).toEqual(["Image: chart", "Image: inner"]);
    expect(container.textContent).toContain("Image: View image");
  });

  test("alerts get their English title", async () => {
    const container = await rendered("> [!WARNING]\n> Careful\n\n> [!NOTE] inline stays");
    const [alert, plain] = [...container.querySelectorAll("blockquote")];
    expect(alert.dataset.markdownAlert).toBe("warning");
    expect(alert.querySelector("strong")?.textContent).toBe("Warning");
    expect(plain.dataset.markdownAlert).toBeUndefined();
    expect(plain.textContent).toContain("[!NOTE] inline stays");
  });

  test("tables scroll in their own container", async () => {
    const container = await rendered("| a | b |\n|---|---|\n| 1 | 2 |");
    expect(container.querySelector(".markdown-table-scroll > table")).not.toBeNull();
  });

  test("code blocks: language, label, copy and its failure", async () => {
    const writes: string[] = [];
    let refuse = false;
    Object.defineProperty(navigator, "clipboard", {
      configurable: true,
      value: { writeText: (text: string) => (refuse ? Promise.reject(new Error("denied")) : (writes.push(text), Promise.resolve())) },
    });
    const view = await render_english(<MarkdownMessage text={"```ts\nconst a = 1;\n```\n\n    plain\n"} />);
    const blocks = [...view.container.querySelectorAll("pre")];
    expect(blocks.map((block) => block.getAttribute("aria-label"))).toEqual(["ts code block", "Code code block"]);
    expect(blocks.every((block) => block.tabIndex === 0)).toBe(true);
    const [copy_ts, copy_plain] = screen.getAllByRole("button", { name: "Copy code" });
    expect(copy_ts.textContent).toBe("Copy");
    await act(async () => fireEvent.click(copy_ts));
    expect(writes).toEqual(["const a = 1;\n"]);
    expect(copy_ts.textContent).toBe("Copied");
    view.rerender(<MarkdownMessage text={"```ts\nconst a = 2;\n```\n\n    plain\n"} />);
    expect(copy_ts.textContent).toBe("Copy");
    refuse = true;
    await act(async () => fireEvent.click(copy_plain));
    expect(screen.getByRole("alert").textContent).toBe("Copy failed. Select the code to copy it manually.");
  });

  test("a growing reply renders the same as the whole text", async () => {
    const parts = ["# Plan\n\n", "Step one in docs/a.md\n\n", "```sh\nls\n\n", "```\n\n", "- item\n\n", "Done."];
    const view = await render_english(<MarkdownMessage text="" />);
    let text = "";
    for (const part of parts) {
      text += part;
      view.rerender(<MarkdownMessage text={text} />);
    }
    await waitFor(() => expect(view.container.querySelector(".markdown-pending")).toBeNull());
    expect(view.container.innerHTML).toBe((await rendered(text)).innerHTML);
  });

  // Deltas of ten lines each, long enough that the open block outgrows the limit while it streams.
  const lines = (prefix: string) => Array.from({ length: Math.ceil(OPEN_BLOCK_PARSE_LIMIT / 100) + 1 }, (_, chunk) =>
    Array.from({ length: 10 }, (_, n) => `${prefix} ${chunk * 10 + n} *x*\n`).join(""));
  test.each([
    ["plain output, one long paragraph", lines("line")],
    ["a long paragraph that a setext line turns into a heading", [...lines("title"), "===\n"]],
    ["a long code fence between paragraphs", ["Intro **bold**\n\n", "```ts\n", ...lines("code"), "```\n\n", "After it.\n"]],
    ["a long table", ["| a | b |\n", "|---|---|\n", ...lines("| cell |")]],
  ])("a streamed reply (%s) renders, once it ends, the same as the whole text", async (_name, deltas) => {
    const normal = (html: string) => html.replace(/message-[A-Za-z0-9]+-/g, "message-");
    const view = await render_english(<MarkdownMessage text="" streaming />);
    let text = "";
    let longest_open = 0;
    for (const delta of deltas) {
      text += delta;
      view.rerender(<MarkdownMessage text={text} streaming />);
      // A long open block shows as it came, at the end; what came before it as Markdown.
      const open = view.container.querySelector(".markdown-pending[data-open]")?.textContent;
      if (open !== undefined && open !== null) {
        expect(text.endsWith(open)).toBe(true);
        expect(view.container.lastElementChild?.lastElementChild?.textContent).toBe(open);
        longest_open = Math.max(longest_open, open.length);
      }
    }
    expect(longest_open).toBeGreaterThan(OPEN_BLOCK_PARSE_LIMIT);
    view.rerender(<MarkdownMessage text={text} streaming={false} />);
    // A long block is parsed after the render that shows it.
    await waitFor(() => expect(view.container.querySelector(".markdown-pending")).toBeNull());
    expect(normal(view.container.innerHTML)).toBe(normal((await rendered(text)).innerHTML));
  });
});

describe("a long reply in a scrolling list", () => {
  // The list's observer: the test says which blocks are near its view. As
  // the engine's, it reports an element observed afresh, as near as last told.
  class FakeObserver {
    static made: FakeObserver[] = [];
    static near: (target: Element) => boolean = () => false;
    readonly targets = new Set<Element>();
    constructor(private readonly report: IntersectionObserverCallback) {
      FakeObserver.made.push(this);
    }
    observe(target: Element) {
      this.targets.add(target);
      setTimeout(() => {
        if (!this.targets.has(target)) return;
        const entry = { target, isIntersecting: FakeObserver.near(target) } as unknown as IntersectionObserverEntry;
        act(() => this.report([entry], this as unknown as IntersectionObserver));
      }, 0);
    }
    unobserve(target: Element) {
      this.targets.delete(target);
    }
    disconnect() {}
    tell(near: (target: Element) => boolean) {
      FakeObserver.near = near;
      const entries = [...this.targets].map((target) => ({ target, isIntersecting: near(target) }) as unknown as IntersectionObserverEntry);
      this.report(entries, this as unknown as IntersectionObserver);
    }
  }
  beforeEach(async () => {
    FakeObserver.made = [];
    FakeObserver.near = () => false;
    vi.stubGlobal("IntersectionObserver", FakeObserver);
    // Each test's first render begins in a task of its own after a frame, as
    // a page's does: the parse budgets the test before spent are given back
    // once its task ends, the budget of what is drawn once a frame is painted.
    await frame_painted();
  });
  afterEach(() => vi.unstubAllGlobals());

  // Paragraphs numbered from 0, each with a bold word, well past three screenfuls.
  const paragraphs = Array.from({ length: Math.ceil((3 * SCREENFUL_CHARS) / 40) }, (_, n) => `Paragraph ${n} says **bold ${n}**.\n`);
  const text = paragraphs.join("\n");
  const middle = Math.floor(paragraphs.length / 2);
  const bold = (container: HTMLElement) => new Set([...container.querySelectorAll("strong")].map((each) => Number(each.textContent.split(" ")[1])));
  const tell = (near: (target: Element) => boolean) => act(async () => {
    for (const observer of FakeObserver.made) observer.tell(near);
  });

  const moved: [string, number][] = [];
  // A message of its own each time: parsed blocks are kept per message.
  let lists = 0;
  async function in_list(in_view: boolean, root = document.createElement("div"), ends_in_view?: EndsInView, identity = `windowed-${(lists += 1)}`) {
    const moved_above = (block: Element, change: number) => moved.push([block.textContent, change]);
    const view = await render_english(
      <BlockWindow.Provider value={{ root: { current: root }, in_view, ends_in_view, moved_above }}>
        <MarkdownMessage text={text} identity={identity} />
      </BlockWindow.Provider>,
    );
    return view.container;
  }

  // Once every block is near, the list's reply draws what the whole text drawn alone does.
  async function expect_whole_once_near(container: HTMLElement) {
    await tell(() => true);
    // Every block now parses, a few per task: on a loaded machine that takes
    // longer than the default wait.
    await waitFor(() => expect(container.querySelector(".markdown-pending")).toBeNull(), { timeout: 15_000 });
    // Each block is in an element of its own, which adds nothing to what is drawn.
    for (const block of container.querySelectorAll(".markdown-block")) block.replaceWith(...block.childNodes);
    const whole = await rendered(text);
    const normal = (html: string) => html.replace(/message-[A-Za-z0-9_]+-/g, "message-");
    expect(normal(container.innerHTML)).toBe(normal(whole.innerHTML));
  }

  test("in view, its first and last screenful render at once, the rest as it comes near; finished, it renders as a whole", async () => {
    const container = await in_list(true);
    await waitFor(() => expect(bold(container).has(0) && bold(container).has(paragraphs.length - 1)).toBe(true));
    expect(bold(container).has(middle)).toBe(false);
    expect(container.textContent).toContain(`Paragraph ${middle} says **bold ${middle}**.`);
    await tell((target) => target.textContent?.includes(`Paragraph ${middle} `));
    await waitFor(() => expect(bold(container).has(middle)).toBe(true));
    expect(bold(container).has(middle + 1)).toBe(false);
    await expect_whole_once_near(container);
  });

  // A reply taller than the view, opened at its end (or scrolled to its start), has only that end parsed at once.
  test.each([
    ["end", paragraphs.length - 1, 0],
    ["start", 0, paragraphs.length - 1],
  ] as const)("with only its %s in view, that end renders at once and the other once it comes near", async (end, seen, unseen) => {
    const container = await in_list(true, undefined, end);
    await waitFor(() => expect(bold(container).has(seen)).toBe(true));
    await act(() => new Promise((done) => setTimeout(done, 20)));
    expect(bold(container).has(unseen)).toBe(false);
    await tell((target) => target.textContent?.includes(`Paragraph ${unseen} `));
    await waitFor(() => expect(bold(container).has(unseen)).toBe(true));
  });

  test("opened at its end, only the blocks near it are drawn one by one; the rest is in the document as the text it is", async () => {
    const container = await in_list(true, undefined, "end");
    await waitFor(() => expect(bold(container).has(paragraphs.length - 1)).toBe(true));
    expect(container.querySelectorAll(".markdown-block").length).toBeLessThan(paragraphs.length / 2);
    expect(container.textContent).toContain(paragraphs.slice(0, 20).join("\n"));
  });

  // Seen from its end alone, what is seen first is its last paragraphs.
  test.each([
    ["both ends", "both", [0, 1]],
    ["its end", "end", [paragraphs.length - 2, paragraphs.length - 1]],
  ] as const)("with %s in view, what is seen first renders in the first render however slowly the thread parses", async (_, ends, seen) => {
    // Each parse seems to take 100 ms: the time budget alone would parse one block.
    let now = 0;
    vi.spyOn(performance, "now").mockImplementation(() => (now += 100));
    const container = await in_list(true, undefined, ends);
    expect(seen.every((each) => bold(container).has(each))).toBe(true);
  });

  // Opening a task, its last reply's end is parsed in a frame before the
  // one that draws it, which then only draws: the two took one long frame.
  test("opened at its end once that end was made ready, the drawing parses nothing and shows it as Markdown, and all of it as before", async () => {
    const identity = `windowed-${(lists += 1)}`;
    parsed.here = [];
    await prepare_reply_end(text, identity, "en", false);
    // Its last blocks, parsed together once.
    expect(parsed.here.length).toBe(1);
    expect(text.endsWith(parsed.here[0])).toBe(true);
    const container = await in_list(true, undefined, "end", identity);
    expect(parsed.here.length).toBe(1);
    expect(bold(container).has(paragraphs.length - 1)).toBe(true);
    await expect_whole_once_near(container);
  });

  // Reopened, every block kept, all of the reply near the view was drawn in
  // the frame after its screenful: that screenful is drawn at once, the
  // blocks near it a frame's worth at a time.
  test("reopened at its end with every block kept, its screenful is drawn at once and the rest near the view over later frames", async () => {
    const identity = `windowed-${(lists += 1)}`;
    await expect_whole_once_near(await in_list(true, undefined, "end", identity));
    cleanup();
    await frame_painted();
    const container = await in_list(true, undefined, "end", identity);
    const screenful = paragraphs.filter((_, n) => paragraphs.slice(n).join("\n").length < SCREENFUL_CHARS).length;
    expect(bold(container).size).toBeGreaterThanOrEqual(screenful);
    await tell(() => true);
    const drawn_with_them = bold(container).size - screenful;
    expect(drawn_with_them).toBeGreaterThan(0);
    expect(drawn_with_them).toBeLessThanOrEqual(COST_PER_FRAME / BLOCK_COST);
    await expect_whole_once_near(container);
  });

  // The list's view starts 1,000 px down; what holds the middle paragraph
  // starts at 0, above it, everything else at 2,000 px, below it; each
  // element is as high as `height` says.
  function view_below_middle(height: (element: Element) => number) {
    const root = document.createElement("div");
    const above = `Paragraph ${middle} `;
    vi.spyOn(Element.prototype, "getBoundingClientRect").mockImplementation(function (this: Element) {
      if (this === root) return { top: 1000 } as DOMRect;
      const top = this.textContent.includes(above) ? 0 : 2000;
      const high = height(this);
      return { top, bottom: top + high, height: high } as DOMRect;
    });
    return { root, above };
  }

  test("a block beginning above the view that is drawn taller has the list told by how much, one below it not", async () => {
    // A block as text is 20 px high, drawn 50 px.
    const { root, above } = view_below_middle((element) => (element.querySelector(".markdown-pending") === null ? 50 : 20));
    moved.length = 0;
    const container = await in_list(false, root);
    await tell((target) => target.textContent.includes(above) || target.textContent.includes(`Paragraph ${middle + 1} `));
    await waitFor(() => expect(bold(container).has(middle) && bold(container).has(middle + 1)).toBe(true));
    expect(moved).toEqual([[`Paragraph ${middle} says bold ${middle}.`, 30]]);
  });

  test("a run of text far from the view is not laid out until it comes near; laid out above the view, the list is told its change before its blocks are drawn", async () => {
    // The run holding the middle paragraph is 100 px high at its estimate and 300 px laid out.
    const { root, above } = view_below_middle((element) => (element.hasAttribute("data-far") ? 100 : 300));
    moved.length = 0;
    const container = await in_list(false, root);
    const far = () => [...container.querySelectorAll("[data-far]")].map((run) => run.textContent.includes(above));
    await act(() => new Promise((done) => setTimeout(done, 20)));
    expect(far()).toContain(true);
    await tell((target) => target.textContent.includes(above));
    await waitFor(() => expect(bold(container).has(middle)).toBe(true));
    expect(far()).not.toContain(true);
    expect(moved.map(([text, change]) => [text.includes(above), change])).toEqual([[true, 200]]);
  });

  test("drawn ahead of the view, a block is parsed only once it comes near", async () => {
    const container = await in_list(false);
    await act(() => new Promise((done) => setTimeout(done, 20)));
    expect(bold(container).size).toBe(0);
    await tell((target) => target.textContent?.includes("Paragraph 0 "));
    await waitFor(() => expect(bold(container).has(0)).toBe(true));
    await act(() => new Promise((done) => setTimeout(done, 20)));
    expect(bold(container)).toEqual(new Set([0]));
  });
});

describe("bounds on what an agent's output costs to draw", () => {
  test.each([
    ["ten thousand nested list markers", `${"- ".repeat(10_000)}word`],
    ["ten thousand quote markers", `${">".repeat(10_000)} word`],
    ["ten thousand brackets and stars", `${"[*".repeat(10_000)}\n\nAfter **it**.\n`],
  ])("%s show as text beside what still renders", async (_name, text) => {
    const container = await rendered(text);
    const plain = container.querySelector(".markdown-pending[data-plain]");
    expect(plain?.textContent?.trimEnd()).toBe(text.split("\n\n")[0]);
    expect(container.querySelector("li, blockquote")).toBeNull();
    if (text.includes("After")) expect(container.querySelector("strong")?.textContent).toBe("it");
  });

  test("a reply past the size bound shows its first and last screenful as text, and the rest on demand", async () => {
    const text = `# Title\n\n${"x".repeat(MARKDOWN_REPLY_LIMIT)}\n${"y".repeat(MORE_TEXT)}\nlast line`;
    const container = await rendered(text);
    expect(container.querySelector("h1")).toBeNull();
    const shown = () => [...container.querySelectorAll(".markdown-pending[data-plain]")].map((block) => block.textContent);
    expect(shown()).toEqual([text.slice(0, FIRST_SCREENFUL), text.slice(-FIRST_SCREENFUL)]);
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Show more" })));
    expect(shown()[0]).toBe(text.slice(0, FIRST_SCREENFUL + MORE_TEXT));
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Show more" })));
    expect(shown()).toEqual([text]);
    expect(screen.queryByRole("button", { name: "Show more" })).toBeNull();
  });

  test("a reply past the size bound grown by appending reads its screenfuls from its pieces, streaming and once finished", async () => {
    let grown = GrownText.EMPTY;
    for (let line = 0; line < 2000; line += 1) grown = grown.grow(`line ${line} ${"x".repeat(200)}\n`);
    const read = vi.spyOn(grown, "start");
    const view = await render_english(<MarkdownMessage text={grown.text} streaming textEnds={grown} />);
    const shown = () => [...view.container.querySelectorAll(".markdown-pending[data-plain]")].map((block) => block.textContent);
    const screenfuls = [text_prefix(grown.text, FIRST_SCREENFUL), text_suffix(grown.text, FIRST_SCREENFUL)];
    expect(shown()).toEqual(screenfuls);
    read.mockClear();
    view.rerender(<MarkdownMessage text={grown.text} textEnds={grown} />);
    await waitFor(() => expect(read).toHaveBeenCalled());
    expect(shown()).toEqual(screenfuls);
  });

  test.each([
    ["a streaming block", true],
    ["a block beyond parsing", false],
  ])("%s longer than two screenfuls is in the document as its first and last screenful", async (_name, streaming) => {
    // A thousand indentation levels: each line lays out as dozens.
    const text = Array.from({ length: 300 }, (_, level) => `${"  ".repeat(level)}- level ${level}`).join("\n");
    const view = await render_english(<MarkdownMessage text={text} streaming={streaming} />);
    const shown = [...view.container.querySelectorAll(".markdown-pending")].map((block) => block.textContent ?? "");
    expect(shown).toEqual([text.slice(0, shown[0].length), text.slice(-shown[1].length)]);
    expect(shown[0].length + shown[1].length).toBeLessThan(3 * FIRST_SCREENFUL);
    expect(screen.getByRole("button", { name: "Show more" })).toBeDefined();
    view.unmount();
  });

  test("drawing any text of up to 64 KiB parses on the page's thread only blocks of bounded size and nesting, and nowhere a block beyond the bounds", async () => {
    // A worker that takes every request and never answers: whatever the
    // parser is given here is given on the page's thread.
    const sent: string[] = [];
    vi.stubGlobal("Worker", class {
      onmessage: unknown = null;
      onerror: unknown = null;
      postMessage({ source }: { source: string }) {
        sent.push(source);
      }
      terminate() {}
    });
    const piece = fc.constantFrom("- ", "> ", "  ", "[", "]", "(", ")", "*", "_", "`", "```", "|", "---", "#", "\n", "\n\n", "word ", "1. ", "<b>", "\\", "~");
    try {
      await fc.assert(
        fc.asyncProperty(fc.array(piece, { maxLength: 22_000, size: "max" }), async (pieces) => {
          const text = pieces.join("").slice(0, 64 * 1024);
          parsed.here = [];
          sent.length = 0;
          const view = await render_english(<MarkdownMessage text={text} />);
          // Unbounded, ten thousand nested list markers alone took minutes to parse.
          expect(parsed.here.filter((source) => block_shape(source) !== "inline")).toEqual([]);
          expect(sent.filter((source) => block_shape(source) === "text")).toEqual([]);
          view.unmount();
        }),
        { numRuns: 10 },
      );
    } finally {
      vi.unstubAllGlobals();
    }
  }, 120_000);
});
