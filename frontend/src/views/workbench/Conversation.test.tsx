import { act, cleanup, waitFor } from "@testing-library/react";
import { afterAll, afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import type { ChatMessage, TaskRecord } from "../../state";
import { run_with, task } from "../../test-support/snapshots";
import { render_english } from "../../test-support/render_english";
import { Conversation } from "./Conversation";

// jsdom lays nothing out: the list is 1,200 px high, each group as high as
// `heights` says (its first guess is smaller), and scrolling moves the list.
const LIST_PX = 1200;
let heights = new Map<number, number>();
// Each part of a long group, and the heading above its parts.
const PART_PX = 40;
const HEADING_PX = 60;
const row_height = (index: number) => heights.get(index) ?? 120;
const stubs: [object, string, PropertyDescriptor][] = [
  [Element.prototype, "clientHeight", { get(this: Element) { return this.classList.contains("conversation-scroll") ? LIST_PX : 0; } }],
  [Element.prototype, "clientWidth", { get: () => 700 }],
  [HTMLElement.prototype, "offsetHeight", {
    get(this: HTMLElement) {
      if (this.classList.contains("conversation-part")) return PART_PX;
      if (!this.classList.contains("conversation-row")) return 0;
      // A group whose parts are windowed is as high as their list, below its heading.
      const parts = this.querySelector<HTMLElement>(".message-parts");
      return parts === null ? row_height(Number(this.dataset.index)) : HEADING_PX + parseFloat(parts.style.height);
    },
  }],
  [Element.prototype, "scrollHeight", {
    get(this: Element) {
      return this.classList.contains("conversation-scroll") ? parseFloat((this.firstElementChild as HTMLElement | null)?.style.height ?? "0") : 0;
    },
  }],
  // As in the engine: the offset stays within the content, and a change is
  // told by a scroll event after the script that made it.
  [Element.prototype, "scrollTop", {
    get(this: Element) { return offsets.get(this) ?? 0; },
    set(this: Element, value: number) {
      const top = Math.max(0, Math.min(value, this.scrollHeight - this.clientHeight));
      if (top === (offsets.get(this) ?? 0)) return;
      offsets.set(this, top);
      queueMicrotask(() => this.dispatchEvent(new Event("scroll")));
    },
  }],
  [HTMLElement.prototype, "scrollTo", {
    value(this: HTMLElement, options?: ScrollToOptions) {
      if (options?.top !== undefined) this.scrollTop = options.top;
    },
  }],
];
const offsets = new WeakMap<Element, number>();

// The engine's resize observer: an element is told its size once observed,
// and every observed element again when the layout changes.
const observers = new Set<FakeResizeObserver>();
class FakeResizeObserver {
  readonly targets = new Set<Element>();
  constructor(readonly told: ResizeObserverCallback) {
    observers.add(this);
  }
  observe(target: Element) {
    this.targets.add(target);
    queueMicrotask(() => this.targets.has(target) && this.told([{ target } as ResizeObserverEntry], this));
  }
  unobserve(target: Element) {
    this.targets.delete(target);
  }
  disconnect() {
    this.targets.clear();
    observers.delete(this);
  }
}
// (A size that changes with what was told, the list's height, is told in the next round.)
const layout_changed = async () => {
  for (let round = 0; round < 2; round += 1) {
    await act(async () => {
      for (const observer of observers) {
        if (observer.targets.size > 0) observer.told([...observer.targets].map((target) => ({ target }) as ResizeObserverEntry), observer);
      }
    });
  }
};

const saved = stubs.map(([target, name]) => Object.getOwnPropertyDescriptor(target, name));
beforeAll(() => {
  for (const [target, name, stub] of stubs) Object.defineProperty(target, name, { configurable: true, ...stub });
  vi.stubGlobal("ResizeObserver", FakeResizeObserver);
});
afterAll(() => {
  vi.unstubAllGlobals();
  stubs.forEach(([target, name], index) => {
    const before = saved[index];
    if (before === undefined) Reflect.deleteProperty(target, name);
    else Object.defineProperty(target, name, before);
  });
});
afterEach(() => {
  cleanup();
  heights = new Map();
});

// Groups in the document: the viewport's and a margin on either side.
const MOST_IN_DOCUMENT = Math.ceil(LIST_PX / 60) + 2 * 3 + 2;

// `count` groups: the person's questions and the agent's answers in turn.
function conversation(count: number, last: Partial<ChatMessage> = {}): TaskRecord {
  const run = run_with("r", ["completed"]);
  const messages = Array.from({ length: count }, (_, index): ChatMessage => index % 2 === 0
    ? { id: `q${index}`, role: "user", text: `question ${index}`, createdAt: "2026-01-01T10:00:00.000Z", runId: "r" }
    : { id: `a${index}`, role: "assistant", text: `answer ${index}`, createdAt: "2026-01-01T10:00:00.000Z", runId: "r", memberId: "r-m0" });
  if (count > 0) messages[count - 1] = { ...messages[count - 1], ...last };
  return task("t", { runs: [run], members: run.members, messages });
}

const props = { past: null, memberId: null, reset: "", onViewRun: () => undefined, onStarter: () => undefined, label: "Task conversation" };

async function show(record: TaskRecord) {
  const view = await render_english(<Conversation task={record} {...props} />);
  const list = view.container.querySelector<HTMLElement>(".conversation-scroll")!;
  const scroll_to = async (top: number) => {
    await act(async () => list.scrollTo({ top }));
    // The list draws what the new offset shows, which may move it again.
    await act(() => Promise.resolve());
  };
  const end = () => list.scrollHeight - LIST_PX;
  const rows = () => [...list.querySelectorAll<HTMLElement>(".conversation-row")];
  const texts = () => rows().map((row) => row.querySelector(".message-group")?.textContent ?? "");
  // Where a group stands in the viewport.
  const on_screen = (index: number) => {
    const row = rows().find((each) => Number(each.dataset.index) === index)!;
    return Number(/translateY\(([-\d.]+)px\)/.exec(row.style.transform)![1]) - list.scrollTop;
  };
  await act(() => Promise.resolve());
  return { view, list, scroll_to, end, rows, texts, on_screen };
}

describe("the windowed conversation", () => {
  it("keeps only the groups in and near the view in the document, and shows every group scrolled through", async () => {
    const shown = await show(conversation(500));
    expect(shown.texts().at(-1)).toContain("answer 499");
    const seen = new Set<string>();
    for (let top = shown.end(); top + LIST_PX > 0; top -= LIST_PX) {
      await shown.scroll_to(Math.max(0, top));
      expect(shown.rows().length).toBeLessThanOrEqual(MOST_IN_DOCUMENT);
      for (const text of shown.texts()) seen.add(/(question|answer) \d+/.exec(text)![0]);
    }
    expect(shown.texts()[0]).toContain("question 0");
    const all = Array.from({ length: 500 }, (_, index) => `${index % 2 === 0 ? "question" : "answer"} ${index}`);
    expect(all.filter((text) => !seen.has(text))).toEqual([]);
  }, 120_000);

  it("keeps what is shown in place while the groups coming in above are measured taller than guessed", async () => {
    for (let index = 0; index < 500; index += 1) heights.set(index, 400);
    const shown = await show(conversation(500));
    await shown.scroll_to(shown.list.scrollHeight / 2);
    const anchor = Number(shown.rows()[Math.floor(shown.rows().length / 2)].dataset.index);
    const before = shown.on_screen(anchor);
    // Up by less than a group: the groups above come in and are measured.
    for (let step = 0; step < 6; step += 1) {
      await shown.scroll_to(shown.list.scrollTop - 100);
      await layout_changed();
    }
    expect(shown.on_screen(anchor)).toBe(before + 600);
  });

  it("draws a conversation that grows while shown at its end there at once, not first at the offset it had", async () => {
    const shown = await show(conversation(6));
    const drawn = new Set<number>();
    const watcher = new MutationObserver((changes) => {
      for (const node of changes.flatMap((change) => [...change.addedNodes])) {
        if (node instanceof HTMLElement && node.classList.contains("conversation-row")) drawn.add(Number(node.dataset.index));
      }
    });
    watcher.observe(shown.list, { childList: true, subtree: true });
    // A long history loaded: hundreds of groups where there were a few.
    shown.view.rerender(<Conversation task={conversation(500)} {...props} />);
    await layout_changed();
    await act(() => Promise.resolve());
    watcher.disconnect();
    expect(shown.list.scrollTop).toBe(shown.end());
    expect(shown.texts().at(-1)).toContain("answer 499");
    expect(Math.min(...drawn)).toBeGreaterThan(500 - MOST_IN_DOCUMENT);
  });

  it("follows a streaming reply at the end, and stops following once scrolled up", async () => {
    const record = conversation(40, { streaming: true });
    const shown = await show(record);
    const grown = conversation(40, { streaming: true, text: "answer 39 and more" });
    heights.set(39, 900);
    shown.view.rerender(<Conversation task={grown} {...props} />);
    await layout_changed();
    await act(() => Promise.resolve());
    expect(shown.list.scrollTop).toBe(shown.end());
    expect(shown.texts().at(-1)).toContain("and more");
    await shown.scroll_to(shown.end() - 400);
    const left_at = shown.list.scrollTop;
    heights.set(39, 1200);
    shown.view.rerender(<Conversation task={conversation(40, { streaming: true, text: "answer 39 and more still" })} {...props} />);
    await layout_changed();
    await act(() => Promise.resolve());
    expect(shown.list.scrollTop).toBe(left_at);
    expect(shown.view.getByRole("button", { name: "Jump to latest" })).toBeDefined();
  });

  it.each([
    ["ending in a reply longer than a view shows, once the frame showing it is painted", "x".repeat(4 * 1024), false],
    ["of short replies, at once", "answer 59", true],
  ])("shows a task opened in place of another without the other's groups, and its own at its end: %s", async (_, last, at_once) => {
    const shown = await show(conversation(40));
    await shown.scroll_to(0);
    const opened = { ...conversation(60, { text: last }), id: "u" };
    shown.view.rerender(<Conversation task={opened} {...props} />);
    expect(shown.texts().some((text) => /(question|answer) ([0-9]|[1-3][0-9])$/.test(text))).toBe(false);
    expect(shown.list.querySelector(".conversation-empty")).toBeNull();
    expect(shown.rows().length > 0).toBe(at_once);
    await waitFor(() => expect(shown.texts().at(-1)).toContain(last.slice(0, 100)));
    await layout_changed();
    expect(shown.list.scrollTop).toBe(shown.end());
    expect(shown.texts()[0]).not.toContain("question 0");
  });
});

// One question, then an agent's answer in `count` parts (one group).
function long_answer(count: number, last: Partial<ChatMessage> = {}): TaskRecord {
  const run = run_with("r", ["completed"]);
  const parts = Array.from({ length: count }, (_, index): ChatMessage =>
    ({ id: `p${index}`, role: "assistant", text: `part ${index}`, createdAt: "2026-01-01T10:00:00.000Z", runId: "r", memberId: "r-m0" }));
  parts[count - 1] = { ...parts[count - 1], ...last };
  const question: ChatMessage = { id: "q", role: "user", text: "question", createdAt: "2026-01-01T10:00:00.000Z", runId: "r" };
  return task("t", { runs: [run], members: run.members, messages: [question, ...parts] });
}

// Parts in the document: the viewport's and the overscan on either side.
const MOST_PARTS = Math.ceil(LIST_PX / PART_PX) + 2 * 6 + 2;

describe("a group of many parts", () => {
  const part_texts = (list: HTMLElement) => [...list.querySelectorAll(".conversation-part")].map((part) => part.textContent ?? "");

  it("keeps only the parts in and near the view in the document, and shows every part scrolled through", async () => {
    const shown = await show(long_answer(2000));
    await layout_changed();
    expect(shown.list.scrollTop).toBe(shown.end());
    expect(part_texts(shown.list).at(-1)).toBe("part 1999");
    const seen = new Set<string>();
    for (let top = shown.end(); top + LIST_PX > 0; top -= LIST_PX) {
      await shown.scroll_to(Math.max(0, top));
      const texts = part_texts(shown.list);
      expect(texts.length).toBeLessThanOrEqual(MOST_PARTS);
      for (const text of texts) seen.add(text);
    }
    expect(shown.texts()[0]).toContain("question");
    const all = Array.from({ length: 2000 }, (_, index) => `part ${index}`);
    expect(all.filter((text) => !seen.has(text))).toEqual([]);
  }, 120_000);

  it("follows a streaming group at the end as parts come in, and keeps its place once scrolled up", async () => {
    const shown = await show(long_answer(300, { streaming: true }));
    await layout_changed();
    for (const count of [340, 400]) {
      shown.view.rerender(<Conversation task={long_answer(count, { streaming: true })} {...props} />);
      // The parts are measured, then the group, then the list.
      await layout_changed();
      await layout_changed();
      await act(() => Promise.resolve());
      expect(shown.list.scrollTop).toBe(shown.end());
      expect(part_texts(shown.list).at(-1)).toBe(`part ${count - 1}`);
      expect(part_texts(shown.list).length).toBeLessThanOrEqual(MOST_PARTS);
    }
    await shown.scroll_to(shown.end() - 2000);
    const left_at = shown.list.scrollTop;
    const first_shown = part_texts(shown.list)[0];
    shown.view.rerender(<Conversation task={long_answer(450, { streaming: true })} {...props} />);
    await layout_changed();
    await layout_changed();
    await act(() => Promise.resolve());
    expect(shown.list.scrollTop).toBe(left_at);
    expect(part_texts(shown.list)[0]).toBe(first_shown);
    expect(shown.view.getByRole("button", { name: "Jump to latest" })).toBeDefined();
  });
});
