// @vitest-environment node
import { describe, expect, it } from "vitest";
import { default_font_stack, font_choices, font_stack, sanitize_font_name } from "./fonts";

describe("font names", () => {
  it.each<[unknown, string]>([
    ["  DejaVu Serif  ", "DejaVu Serif"],
    ["x".repeat(200), "x".repeat(200)],
    ["x".repeat(201), ""],
    ["Noto\tSans", ""],
    ["Noto\u007fSans", ""],
    ["思源黑体", "思源黑体"],
    [42, ""],
  ])("%j sanitizes to %j", (name, sanitized) => {
    expect(sanitize_font_name(name)).toBe(sanitized);
  });

  it.each<[unknown, string]>([
    ["", default_font_stack],
    ["x".repeat(201), default_font_stack],
    ["Noto\tSans", default_font_stack],
    ["DejaVu Serif", `"DejaVu Serif", ${default_font_stack}`],
    ['My "Quoted" Font', `"My \\"Quoted\\" Font", ${default_font_stack}`],
    ["Back\\slash", `"Back\\\\slash", ${default_font_stack}`],
  ])("%j gives the stack %s", (name, stack) => {
    expect(font_stack(name)).toBe(stack);
  });

  it("keeps the default stack in its fixed order", () => {
    expect(default_font_stack).toBe('Inter, -apple-system, BlinkMacSystemFont, "PingFang SC", "Microsoft YaHei", sans-serif');
  });

  it.each<[string, unknown, string[]]>([
    ["sanitised, without empties or repeats, in locale order", "", ["Arial", "DejaVu Sans", "émoji", "Zapf"]],
    ["with a current font it lacks first", "Missing Font", ["Missing Font", "Arial", "DejaVu Sans", "émoji", "Zapf"]],
    ["with a current font it holds in place", "Zapf", ["Arial", "DejaVu Sans", "émoji", "Zapf"]],
  ])("the settings page's font list is %s", (_name, current, list) => {
    expect(font_choices(["Zapf", " DejaVu Sans ", "Arial", "", "Bad\tname", "DejaVu Sans", 7, "émoji"], current)).toEqual(list);
  });
});
