// @vitest-environment node
import fc from "fast-check";
import { describe, expect, test } from "vitest";
import { largest_width, spring_at_rest, spring_step, width_for_key } from "./layout_math";

describe("resize keys", () => {
  test("in floating mode the keys never go below 280 px nor above the width less 8 px", () => {
    const keys = fc.constantFrom("ArrowLeft", "ArrowRight", "Home", "End");
    fc.assert(
      fc.property(fc.integer({ min: 300, max: 3000 }), fc.array(fc.tuple(keys, fc.boolean()), { maxLength: 60 }), (workbench, presses) => {
        let width = 336;
        for (const [key, shift] of presses) {
          width = width_for_key(key, shift, width, workbench, true) ?? width;
          expect(width).toBeGreaterThanOrEqual(280);
          expect(width).toBeLessThanOrEqual(Math.max(280, workbench - 8));
        }
      }),
    );
  });

  test.each([
    // [key, shift, from, expected] on a 1,000 px floating workbench
    ["ArrowLeft", false, 336, 346],
    ["ArrowLeft", true, 336, 386],
    ["ArrowRight", true, 300, 280],
    ["Home", false, 500, 280],
    ["End", false, 300, 992],
    ["Enter", false, 300, null],
  ])("%s (shift %s) from %d gives %j", (key, shift, from, expected) => {
    expect(width_for_key(key, shift, from, 1000, true)).toBe(expected);
  });

  test("side by side the conversation keeps 320 px", () => {
    expect(largest_width(1000, false)).toBe(679);
    expect(largest_width(500, false)).toBe(280);
  });
});

test("the spring settles on its target without overshooting much", () => {
  let state = { position: 0, velocity: 0 };
  let steps = 0;
  while (!spring_at_rest(state, 336) && steps < 600) {
    state = spring_step(state, 336, 1 / 60);
    expect(state.position).toBeLessThan(337);
    steps += 1;
  }
  expect(steps).toBeLessThan(120);
});
