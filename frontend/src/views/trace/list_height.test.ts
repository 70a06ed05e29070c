import { describe, expect, it } from "vitest";
import { height_step, steady_list_height } from "./list_height";

describe("steady_list_height", () => {
  it.each([
    // [rows' height, bottom of the view, height given]
    ["a short list keeps its own height", 1000, 720, 1000],
    ["an end within two steps keeps its own height", 720 + 2 * 4096 - 1, 720, 720 + 2 * 4096 - 1],
    ["a far end rounds up to the next step", 3 * 4096 + 1, 720, 4 * 4096],
    ["a height on a step stays", 3 * 4096, 0, 3 * 4096],
    ["scrolled near the far end, its own height again", 10 * 4096 + 7, 9 * 4096, 10 * 4096 + 7],
    ["a long list's step is larger", 200_000, 720, 13 * 16_384],
  ])("%s", (_, rows, bottom, expected) => {
    expect(steady_list_height(rows, bottom)).toBe(expected);
  });

  it("changes seldom while rows are added below a far end, and never leaves blank space in view", () => {
    const bottom = 720;
    const heights = new Set<number>();
    for (let rows = 100_000; rows < 200_000; rows += 96) {
      const given = steady_list_height(rows, bottom);
      heights.add(given);
      expect(given).toBeGreaterThanOrEqual(rows);
      expect(given - rows).toBeLessThanOrEqual(rows / 8);
      if (given !== rows) expect(rows - bottom).toBeGreaterThanOrEqual(2 * height_step(rows));
    }
    expect(heights.size).toBeLessThan(20);
  });
});
