// @vitest-environment node
import { describe, expect, it } from "vitest";
import { compare_times, event_time } from "./event_time";

// Texts the quick comparison takes and texts it must leave to the parser:
// other widths, impossible dates, days not every month has, no time at all.
const TEXTS = [
  "2026-01-01T00:00:00.000Z", "2026-01-01T00:00:00.001Z", "2026-01-01T00:00:01.000Z", "2025-12-31T23:59:59.999Z",
  "2026-02-28T12:00:00.000Z", "2026-02-29T12:00:00.000Z", "2024-02-29T12:00:00.000Z", "2026-04-31T00:00:00.000Z",
  "2026-13-01T00:00:00.000Z", "2026-01-01T24:00:00.000Z", "2026-01-01T00:00:00Z", "+002026-01-01T00:00:00.000Z",
  "0999-01-01T00:00:00.000Z", "2026-01-01", "not a time", "", undefined,
];

describe("comparing event times", () => {
  it("has the sign of the parsed times' difference for every pair", () => {
    for (const a of TEXTS) {
      for (const b of TEXTS) expect([a, b, Math.sign(compare_times(a, b))]).toEqual([a, b, Math.sign(event_time(a) - event_time(b))]);
    }
  });
});
