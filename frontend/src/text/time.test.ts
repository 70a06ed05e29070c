// @vitest-environment node
import { describe, expect, it } from "vitest";
import { format_month_day_time, format_time } from "./time";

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

describe("times with their date", () => {
  it.each<[Date | number | string, "zh" | "en", string]>([
    [new Date(2026, 11, 17, 13, 42), "en", "12/17, 13:42"],
    [new Date(2026, 2, 5, 4, 7), "en", "03/05, 04:07"],
    [new Date(2026, 2, 5, 0, 7).getTime(), "zh", "03/05 00:07"],
    ["not a time", "zh", ""],
  ])("%s in %s is %j", (time, language, text) => {
    expect(format_month_day_time(time, language)).toBe(text);
  });
});
