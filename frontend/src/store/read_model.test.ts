// The read model's page names every file that keeps an identity cache: a
// file that makes a WeakMap or calls memo_by_identity and is not named in
// store/README.md is listed here, so a new cache is written down where a new
// view looks for it.
import { describe, expect, it } from "vitest";
import readme from "./README.md?raw";

// Every source of the page but tests and their helpers, by its path under src/.
const sources = Object.entries(import.meta.glob<string>(
  ["../**/*.{ts,tsx}", "!../**/*.test.{ts,tsx}", "!../test-support/**", "!../**/*.d.ts"],
  { query: "?raw", import: "default", eager: true },
)).map(([path, text]) => ({ path: path.replace(/^\.\.\//, "").replace(/^\.\//, "store/"), text }));

// A cache made: a WeakMap, or a call of memo_by_identity (not its import).
const makes_cache = (text: string) => /new WeakMap\b|memo_by_identity\(/.test(text);

// Named by its path under src/, or, for the store's own files, by its name.
function is_named(path: string): boolean {
  const names = [path, ...(path.startsWith("store/") ? [path.slice("store/".length)] : [])];
  return names.some((name) => readme.includes(`\`${name}\``));
}

describe("the read model's page", () => {
  it("names every file that keeps an identity cache", () => {
    expect(sources.length).toBeGreaterThan(100);
    const unnamed = sources.filter(({ path, text }) => makes_cache(text) && !is_named(path)).map(({ path }) => path);
    expect(unnamed).toEqual([]);
  });

  it.each([
    ["const seen = new WeakMap<object, number>();", true],
    ["export const counts = memo_by_identity((task: TaskRecord) => new Map());", true],
    ["import { memo_by_identity } from \"../state\";", false],
    ["const seen = new Map<string, number>();", false],
  ])("counts %s as a cache: %s", (text, expected) => {
    expect(makes_cache(text)).toBe(expected);
  });
});
