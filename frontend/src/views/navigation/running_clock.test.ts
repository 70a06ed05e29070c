import { afterEach, describe, expect, it, vi } from "vitest";
import { SecondClock } from "./running_clock";

// Reports whatever the test says, as the browser would after a layout.
class FakeObserver {
  static last: FakeObserver | null = null;
  readonly observed = new Set<Element>();
  constructor(private readonly report: (entries: { target: Element; isIntersecting: boolean }[]) => void) {
    FakeObserver.last = this;
  }
  observe(element: Element) {
    this.observed.add(element);
  }
  unobserve(element: Element) {
    this.observed.delete(element);
  }
  show(element: Element, isIntersecting: boolean) {
    this.report([{ target: element, isIntersecting }]);
  }
}

describe("SecondClock", () => {
  afterEach(() => {
    vi.unstubAllGlobals();
    vi.restoreAllMocks();
  });

  it("writes every cell each tick, skipping those out of sight until they come into view", () => {
    vi.stubGlobal("IntersectionObserver", FakeObserver);
    const clock = new SecondClock();
    const observer = FakeObserver.last!;
    const [seen, below] = [document.createElement("span"), document.createElement("span")];
    const unregister = [seen, below].map((cell, index) => clock.register(cell, (now) => `${index}:${now}`));
    expect([seen.textContent, below.textContent]).toEqual([expect.stringMatching(/^0:/), expect.stringMatching(/^1:/)]);
    observer.show(below, false);
    clock.tick(5);
    expect(seen.textContent).toBe("0:5");
    expect(below.textContent).not.toBe("1:5");
    vi.spyOn(Date, "now").mockReturnValue(8);
    observer.show(below, true);
    expect(below.textContent).toBe("1:8");
    clock.tick(6);
    expect([seen.textContent, below.textContent]).toEqual(["0:6", "1:6"]);
    unregister[1]();
    expect(observer.observed.has(below)).toBe(false);
    clock.tick(7);
    expect([seen.textContent, below.textContent]).toEqual(["0:7", "1:6"]);
  });

  it("writes every cell where the page cannot tell what is in sight", () => {
    vi.stubGlobal("IntersectionObserver", undefined);
    const clock = new SecondClock();
    const cells = [document.createElement("span"), document.createElement("span")];
    cells.forEach((cell, index) => clock.register(cell, (now) => `${index}:${now}`));
    clock.tick(9);
    expect(cells.map((cell) => cell.textContent)).toEqual(["0:9", "1:9"]);
  });
});
