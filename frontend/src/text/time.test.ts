// @vitest-environment node
import { describe, expect, it } from "vitest";
import { format_time } from "./time";

describe("times of day", () => {
  it.each<[Date | number | string, "zh" | "en", string]>([
    [new Date(2026, 0, 2, 3, 4, 5), "en", "03:04:05"],
    [new Date(2026, 0, 2, 3, 4, 5), "zh", "03:04:05"],
    [new Date(2026, 0, 2, 0, 0, 0), "en", "00:00:00"],
    [new Date(2026, 0, 2, 23, 59, 59).getTime(), "zh", "23:59:59"],
    ["not a time", "en", ""],
  ])("%s in %s is %j", (time, language, text) => {
    expect(format_time(time, language)).toBe(text);
  });
});
