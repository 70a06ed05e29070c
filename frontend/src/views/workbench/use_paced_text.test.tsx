import { act, renderHook } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { PACE_MS, use_paced } from "./use_paced_text";

describe("use_paced", () => {
  beforeEach(() => vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "performance"] }));
  afterEach(() => vi.useRealTimers());

  const paced = (live: boolean) => renderHook(({ text, live }) => use_paced(text, live), { initialProps: { text: "a", live } });

  it("shows a settled text at once, however fast it changes", () => {
    const view = paced(false);
    for (const text of ["ab", "abc", "abcd"]) {
      view.rerender({ text, live: false });
      expect(view.result.current).toBe(text);
    }
  });

  it("follows a streaming text at most every pace and always ends on its newest text", () => {
    const view = paced(true);
    view.rerender({ text: "ab", live: true });
    expect(view.result.current).toBe("ab");
    view.rerender({ text: "abc", live: true });
    view.rerender({ text: "abcd", live: true });
    expect(view.result.current).toBe("ab");
    act(() => void vi.advanceTimersByTime(PACE_MS - 1));
    expect(view.result.current).toBe("ab");
    act(() => void vi.advanceTimersByTime(1));
    expect(view.result.current).toBe("abcd");
    view.rerender({ text: "abcde", live: false });
    expect(view.result.current).toBe("abcde");
  });
});
