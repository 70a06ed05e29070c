import { act, renderHook } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { use_pinned_scroll } from "./use_pinned_scroll";

// A list the test lays out: its view's height, its content's height and its
// offset, kept within the content as the engine keeps it.
function fake_list() {
  const size = { view: 529, content: 9673, top: 0 };
  const list = document.createElement("div");
  Object.defineProperties(list, {
    clientHeight: { get: () => size.view },
    scrollHeight: { get: () => size.content },
    scrollTop: {
      get: () => size.top,
      set: (value: number) => {
        size.top = Math.max(0, Math.min(value, size.content - size.view));
      },
    },
  });
  return { list, content: document.createElement("div"), size };
}

describe("the list held at its end", () => {
  // Each case: the layout the next scroll event finds, from a list held at
  // its end (view 529 px, content 9,673 px, offset 9,144).
  it.each([
    { name: "the view grew taller and the engine moved the offset up by as much, the content grown meanwhile", view: 556, content: 10_013, top: 9117, held: true },
    { name: "a move down as what is above is measured", view: 529, content: 10_013, top: 9300, held: true },
    { name: "the person scrolled up", view: 529, content: 9673, top: 8800, held: false },
    { name: "the view grew taller, but the offset moved up further than that", view: 556, content: 9673, top: 8800, held: false },
  ])("after $name: held $held", ({ view, content, top, held }) => {
    const fake = fake_list();
    const refs = { list: { current: fake.list }, content: { current: fake.content } };
    const hook = renderHook(() => use_pinned_scroll(refs.list, refs.content, "task"));
    expect(fake.size.top).toBe(9144);
    act(() => {
      Object.assign(fake.size, { view, content, top });
      fake.list.dispatchEvent(new Event("scroll"));
    });
    expect(hook.result.current.pinned).toBe(held);
  });

  // Another task opened: its history comes after its first frame, so the
  // engine moves the offset within the short list up to 0; the scroll event
  // telling of that move comes late, once the history has grown the list.
  it("stays held when another task is opened and the move into its short list is told once its history has come", () => {
    const fake = fake_list();
    const refs = { list: { current: fake.list }, content: { current: fake.content } };
    const hook = renderHook(({ task }) => use_pinned_scroll(refs.list, refs.content, task), { initialProps: { task: "a" } });
    expect(fake.size.top).toBe(9144);
    Object.assign(fake.size, { content: 529, top: 0 });
    hook.rerender({ task: "b" });
    act(() => {
      fake.size.content = 12_000;
      fake.list.dispatchEvent(new Event("scroll"));
    });
    expect(hook.result.current.pinned).toBe(true);
    hook.rerender({ task: "b" });
    expect(fake.size.top).toBe(12_000 - 529);
  });
});

// A resize observer the test tells of an element's new size.
const watched = new Map<Element, ResizeObserverCallback>();
class FakeResizeObserver {
  constructor(readonly told: ResizeObserverCallback) {}
  observe(target: Element) {
    watched.set(target, this.told);
  }
  disconnect() {
    watched.clear();
  }
}

describe("the list's view made shorter", () => {
  afterEach(() => {
    vi.unstubAllGlobals();
    watched.clear();
  });

  // From a list held at its end (view 529 px, content 9,673 px, offset 9,144),
  // the view becomes 379 px tall: the engine keeps the offset, which is in
  // range, and sends no scroll event.
  it.each([
    { name: "held at its end follows it", scrolled_up: false, top: 9294 },
    { name: "the person scrolled up in stays where it was", scrolled_up: true, top: 8800 },
  ])("a list $name", ({ scrolled_up, top }) => {
    vi.stubGlobal("ResizeObserver", FakeResizeObserver);
    const fake = fake_list();
    const refs = { list: { current: fake.list }, content: { current: fake.content } };
    renderHook(() => use_pinned_scroll(refs.list, refs.content, "task"));
    if (scrolled_up) {
      act(() => {
        fake.size.top = 8800;
        fake.list.dispatchEvent(new Event("scroll"));
      });
    }
    act(() => {
      fake.size.view = 379;
      const told = watched.get(fake.list);
      told?.([{ target: fake.list } as unknown as ResizeObserverEntry], {} as ResizeObserver);
    });
    expect(fake.size.top).toBe(top);
  });
});
