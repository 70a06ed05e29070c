// How the run inspector shows a trace item's data and times: tool input and
// output re-indented, JSON coloured by token only while that stays cheap, and
// a call's duration.
import type { JsonValue } from "../state";

// Above any of these, JSON is shown as plain text: large tool outputs stay responsive.
export const COLOUR_LIMITS = { characters: 120_000, lines: 2_000, tokens: 8_000 } as const;
// Deeper nesting is shown as the text came.
const MAX_DEPTH = 100;

export type JsonTokenKind = "key" | "string" | "number" | "boolean" | "null" | "punctuation" | "space";

export interface JsonToken {
  readonly kind: JsonTokenKind;
  readonly text: string;
}

export interface DataDisplay {
  readonly text: string;
  // Set when the text is JSON within the colouring limits.
  readonly tokens?: readonly JsonToken[];
}

function deeper_than(value: JsonValue, limit: number): boolean {
  // Iterative, so a pathological value cannot overflow the stack.
  const stack: [JsonValue, number][] = [[value, 1]];
  while (stack.length > 0) {
    const [current, depth] = stack.pop()!;
    if (current === null || typeof current !== "object") continue;
    if (depth > limit) return true;
    const children: readonly JsonValue[] = Array.isArray(current) ? current : Object.values(current);
    for (const child of children) stack.push([child, depth + 1]);
  }
  return false;
}

const TOKEN = /("(?:[^"\\]|\\.)*")(\s*:)?|(-?\d+(?:\.\d+)?(?:[eE][+-]?\d+)?)|(true|false)|(null)|([{}[\],:])|(\s+)/gy;

// The tokens of a JSON text, or none past the token limit (or on a text that is not JSON).
export function json_tokens(text: string, max_tokens: number = COLOUR_LIMITS.tokens): readonly JsonToken[] | undefined {
  const tokens: JsonToken[] = [];
  TOKEN.lastIndex = 0;
  let counted = 0;
  while (TOKEN.lastIndex < text.length) {
    const at = TOKEN.lastIndex;
    const match = TOKEN.exec(text);
    if (match === null || match.index !== at) return undefined;
    const [, string, colon, number, boolean, nil, punctuation] = match;
    if (match[7] !== undefined) {
      tokens.push({ kind: "space", text: match[0] });
      continue;
    }
    counted += 1;
    if (counted > max_tokens) return undefined;
    if (string !== undefined) {
      tokens.push({ kind: colon === undefined ? "string" : "key", text: string });
      if (colon !== undefined) {
        counted += 1;
        tokens.push({ kind: "punctuation", text: colon });
      }
    } else if (number !== undefined) tokens.push({ kind: "number", text: number });
    else if (boolean !== undefined) tokens.push({ kind: "boolean", text: boolean });
    else if (nil !== undefined) tokens.push({ kind: "null", text: nil });
    else tokens.push({ kind: "punctuation", text: punctuation ?? "" });
  }
  return counted > max_tokens ? undefined : tokens;
}

function line_count_above(text: string, limit: number): boolean {
  let lines = 1;
  for (let at = text.indexOf("\n"); at !== -1; at = text.indexOf("\n", at + 1)) {
    lines += 1;
    if (lines > limit) return true;
  }
  return false;
}

function as_json(text: string): DataDisplay {
  if (text.length > COLOUR_LIMITS.characters || line_count_above(text, COLOUR_LIMITS.lines)) return { text };
  const tokens = json_tokens(text);
  return tokens === undefined ? { text } : { text, tokens };
}

function parse(text: string): { ok: true; value: JsonValue } | { ok: false } {
  try {
    return { ok: true, value: JSON.parse(text) as JsonValue };
  } catch {
    return { ok: false };
  }
}

// A value as the inspector shows it; `unreadable` is the text for what cannot be shown at all.
export function display_data(value: JsonValue | undefined, unreadable: string): DataDisplay {
  if (value === undefined) return { text: unreadable };
  if (typeof value === "string") {
    const first = value.trimStart()[0];
    if (first !== "{" && first !== "[") return { text: value };
    const parsed = parse(value);
    if (!parsed.ok) return { text: value };
    if (deeper_than(parsed.value, MAX_DEPTH)) return { text: value };
    return as_json(JSON.stringify(parsed.value, null, 2));
  }
  try {
    return as_json(JSON.stringify(value, null, 2));
  } catch {
    return { text: unreadable };
  }
}

// "9.5 s" below ten seconds, "42 s" below a minute, else "2m 5s".
export function format_duration(seconds: number): string {
  const shown = Math.max(0, seconds);
  const tenths = Math.round(shown * 10) / 10;
  if (tenths < 10) return `${tenths.toFixed(1)} s`;
  const whole = Math.round(shown);
  if (whole < 60) return `${whole} s`;
  return `${Math.floor(whole / 60)}m ${whole % 60}s`;
}

// A call's duration in seconds: from its start to its end, or to now while it runs.
export function call_seconds(started_at: string | undefined, ended_at: string | undefined, running: boolean, now: number): number | undefined {
  if (started_at === undefined) return undefined;
  const start = Date.parse(started_at);
  if (Number.isNaN(start)) return undefined;
  const end = ended_at === undefined ? (running ? now : Number.NaN) : Date.parse(ended_at);
  return Number.isNaN(end) ? undefined : (end - start) / 1000;
}
