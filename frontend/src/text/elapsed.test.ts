// @vitest-environment node
import { expect, test } from "vitest";
import { format_elapsed } from "./elapsed";

test.each([
  [0, "00:00"],
  [-5000, "00:00"],
  [Number.NaN, "00:00"],
  [999, "00:00"],
  [61_000, "01:01"],
  [59 * 60_000 + 59_900, "59:59"],
  [3_600_000, "1:00:00"],
  [10 * 3_600_000 + 5 * 60_000 + 7_000, "10:05:07"],
])("format_elapsed(%s) is %s", (milliseconds, shown) => {
  expect(format_elapsed(milliseconds)).toBe(shown);
});
