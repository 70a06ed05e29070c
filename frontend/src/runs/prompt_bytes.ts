// How many bytes a prompt takes once the run manager has it, and where the
// launch refuses it: 1 MiB for the whole prompt, and less than 128 KiB for a
// launch argument that carries it through "{prompt}". The counts err high,
// never low: a NUL counts three bytes (an argument carries it as U+FFFD) and
// so does a lone surrogate half (which arrives as U+FFFD).

import type { RuntimeConfig } from "../state";

export const PROMPT_LIMIT_BYTES = 1_048_576;
export const ARGUMENT_LIMIT_BYTES = 128 * 1024 - 1;

const PROMPT_SLOT = "{prompt}";
const MODEL_SLOT = "{model}";
// The text the run manager adds for some tools when a run has more working
// directories, beside the directories' JSON list (about 200 bytes; rounded up).
const ROOTS_TEXT_BYTES = 512;

function is_high(unit: number): boolean {
  return unit >= 0xd800 && unit <= 0xdbff;
}

function is_low(unit: number): boolean {
  return unit >= 0xdc00 && unit <= 0xdfff;
}

// The bytes of the units from `at` on, and how many units the character there spans.
function char_bytes(text: string, at: number): [bytes: number, units: number] {
  const unit = text.charCodeAt(at);
  if (unit === 0) return [3, 1];
  if (unit < 0x80) return [1, 1];
  if (unit < 0x800) return [2, 1];
  if (is_high(unit) && at + 1 < text.length && is_low(text.charCodeAt(at + 1))) return [4, 2];
  return [3, 1];
}

// The text's byte count, or any number above `stop_above` once it is clear
// the text is longer than that (a long text is not walked to its end).
export function prompt_byte_length(text: string, stop_above = Infinity): number {
  if (text.length > stop_above) return text.length;
  let bytes = 0;
  for (let at = 0; at < text.length;) {
    const [size, units] = char_bytes(text, at);
    bytes += size;
    if (bytes > stop_above) return bytes;
    at += units;
  }
  return bytes;
}

// The longest start of the text within `bytes`, never splitting a character.
export function prompt_head(text: string, bytes: number): string {
  let used = 0;
  let at = 0;
  while (at < text.length) {
    const [size, units] = char_bytes(text, at);
    if (used + size > bytes) break;
    used += size;
    at += units;
  }
  return text.slice(0, at);
}

// The longest end of the text within `bytes`, never splitting a character.
export function prompt_tail(text: string, bytes: number): string {
  let used = 0;
  let at = text.length;
  while (at > 0) {
    const pair = at >= 2 && is_low(text.charCodeAt(at - 1)) && is_high(text.charCodeAt(at - 2));
    const start = pair ? at - 2 : at - 1;
    const [size] = char_bytes(text, start);
    if (used + size > bytes) break;
    used += size;
    at = start;
  }
  return text.slice(at);
}

function count_of(text: string, slot: string): number {
  return text.split(slot).length - 1;
}

// The most bytes a member's prompt may have for this runtime: every launch
// argument that carries the prompt must stay under the argument limit, and
// the more working directories some tools name in the prompt are kept room for.
export function prompt_budget(runtime: RuntimeConfig, model: string, additional_directories: readonly string[]): number {
  let budget = PROMPT_LIMIT_BYTES;
  // The model as the run manager may insert it, untrimmed: the count errs high.
  const model_bytes = prompt_byte_length(model.trim() === "" ? runtime.defaultModel ?? "" : model);
  for (const argument of runtime.args ?? []) {
    const prompts = count_of(argument, PROMPT_SLOT);
    if (prompts === 0) continue;
    const rest = argument.split(PROMPT_SLOT).join("").split(MODEL_SLOT);
    const rest_bytes = prompt_byte_length(rest.join("")) + (rest.length - 1) * model_bytes;
    budget = Math.min(budget, Math.floor((ARGUMENT_LIMIT_BYTES - rest_bytes) / prompts));
  }
  if (additional_directories.length > 0) {
    budget -= prompt_byte_length(JSON.stringify(additional_directories)) + ROOTS_TEXT_BYTES;
  }
  return Math.max(0, budget);
}
