// @vitest-environment node
import { describe, expect, test } from "vitest";
import palettes from "./palettes.css?raw";
import tokens from "./tokens.css?raw";
import { read_style_sheet } from "../test-support/style_sheets";

// Each palette's colour tokens, with the tokens outside the palettes that
// every palette shares and the ones derived per palette.
function palette_tokens(): Map<string, Map<string, string>> {
  const read = (body: string) => [...body.matchAll(/--([\w-]+):\s*(#[0-9a-f]{3,6})\b/gi)].map(([, name, value]) => [name, value] as const);
  const shared = [...palettes.matchAll(/^:root\s*\{([^}]*)\}/gm)].flatMap(([, body]) => read(body));
  const found = new Map<string, Map<string, string>>();
  for (const source of [palettes, tokens]) {
    for (const [, selector, body] of source.matchAll(/((?::root[^{,]*,\s*)*:root[^{]*)\{([^}]*)\}/g)) {
      for (const name of ["dark", "light", "cobalt2"]) {
        if (!selector.includes(`"${name}"`)) continue;
        const palette = found.get(name) ?? new Map(shared);
        for (const [token, value] of read(body)) palette.set(token, value);
        found.set(name, palette);
      }
    }
  }
  return found;
}

function luminance(hex: string): number {
  const digits = hex.length === 4 ? [...hex.slice(1)].map((digit) => digit + digit).join("") : hex.slice(1);
  const [r, g, b] = [0, 2, 4].map((at) => {
    const channel = parseInt(digits.slice(at, at + 2), 16) / 255;
    return channel <= 0.03928 ? channel / 12.92 : ((channel + 0.055) / 1.055) ** 2.4;
  });
  return 0.2126 * r + 0.7152 * g + 0.0722 * b;
}

function contrast(a: string, b: string): number {
  const [light, dark] = [luminance(a), luminance(b)].sort((x, y) => y - x);
  return (light + 0.05) / (dark + 0.05);
}

// The colour token the lists' run dot is drawn in when no run is going.
const navigation = await read_style_sheet("views/navigation/navigation.css");
function idle_dot_token(): string {
  const rule = /^\.run-dot\s*\{([^}]*)\}/m.exec(navigation)?.[1] ?? "";
  const token = /background:\s*var\(--([\w-]+)\)/.exec(rule)?.[1];
  if (token === undefined) throw new Error("no colour token for the run dot");
  return token;
}

// The pairs the views draw: text on its surface (body text 4.5:1), and the
// large text, control edges and focus rings that need 3:1.
const BODY: readonly (readonly [string, string])[] = [
  ...["background", "card", "secondary", "accent", "sidebar", "surface-inset", "surface-subtle", "inspector-background", "code-background"]
    .map((surface) => ["foreground", surface] as const),
  ["foreground-chat", "background"],
  ...["background", "card", "secondary", "sidebar", "inspector-background"].map((surface) => ["foreground-secondary", surface] as const),
  ...["background", "card", "secondary", "sidebar", "surface-inset", "inspector-background"].map((surface) => ["muted-foreground", surface] as const),
  ["accent-foreground", "accent"],
  ["accent-muted-foreground", "accent"],
  ["primary-foreground", "primary"],
  ["notice-foreground", "notice-background"],
  ["foreground", "notice-background"],
  ["destructive", "destructive-surface"],
  ["destructive", "background"],
  ["destructive-foreground", "destructive"],
  ["status-success", "status-success-surface"],
  ["status-warning", "status-warning-surface"],
  ["runtime-logo-foreground", "runtime-logo-surface"],
];
const NON_TEXT: readonly (readonly [string, string])[] = [
  ...["background", "card", "sidebar", "surface-inset", "inspector-background"].map((surface) => ["control-border", surface] as const),
  ...["background", "card", "surface-inset", "sidebar"].map((surface) => ["ring", surface] as const),
  ["primary", "background"],
  ["primary", "card"],
  // The idle run dot of a task, on its list and on the selected or hovered row.
  ...["sidebar", "background", "accent", "surface-subtle"].map((surface) => [idle_dot_token(), surface] as const),
];

describe.each([...palette_tokens()])("the %s palette", (_name, palette) => {
  const ratio = (text: string, surface: string) => {
    const [a, b] = [palette.get(text), palette.get(surface)];
    if (a === undefined || b === undefined) throw new Error(`no colour for ${a === undefined ? text : surface}`);
    return Math.round(contrast(a, b) * 100) / 100;
  };
  test.each(BODY)("body text %s on %s reads at 4.5:1", (text, surface) => {
    expect(ratio(text, surface)).toBeGreaterThanOrEqual(4.5);
  });
  test.each(NON_TEXT)("large text, an edge or a ring in %s on %s stands out at 3:1", (mark, surface) => {
    expect(ratio(mark, surface)).toBeGreaterThanOrEqual(3);
  });
});

test("all three palettes are read", () => {
  expect([...palette_tokens().keys()].sort()).toEqual(["cobalt2", "dark", "light"]);
});
