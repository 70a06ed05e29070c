import { expect, test } from "vitest";
import { grace_area, in_polygon } from "./hint_grace";

// A chip 100 px wide, its hint 4 px below it; the pointer leaves the chip's
// bottom edge at x 50 and heads down.
const chip = { left: 0, top: 0, right: 100, bottom: 20 };
const below = { left: 20, top: 24, right: 80, bottom: 44 };
const area = grace_area({ x: 50, y: 20 }, chip, below);

test.each([
  ["in the gap between chip and hint", { x: 50, y: 22 }, true],
  ["on the way to the hint's corner", { x: 30, y: 26 }, true],
  ["over the hint", { x: 70, y: 40 }, true],
  ["beside the gap", { x: 5, y: 22 }, false],
  ["past the hint's side", { x: 95, y: 30 }, false],
  ["below the hint", { x: 50, y: 50 }, false],
])("a pointer %s is within the room it may cross: %s", (_, point, inside) => {
  expect(in_polygon(point, area)).toBe(inside);
});
