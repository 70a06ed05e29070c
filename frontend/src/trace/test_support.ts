// Event streams for the trace tests: lines cut the way the adapters cut them
// (at most 4,096 bytes a chunk, never inside a character).

import { runtime_event } from "../events/test_fixtures";
import type { RuntimeEvent } from "../state";

const encoder = new TextEncoder();
const decoder = new TextDecoder();

// Cuts bytes into chunks of at most `size` bytes, moving each cut back off
// UTF-8 continuation bytes; `sizes` gives each chunk's size in turn (cycled).
export function cut_utf8(text: string, sizes: readonly number[] = [4096]): string[] {
  const bytes = encoder.encode(text);
  const chunks: string[] = [];
  let start = 0;
  for (let turn = 0; start < bytes.length; turn += 1) {
    let end = Math.min(bytes.length, start + Math.max(1, sizes[turn % sizes.length]));
    while (end < bytes.length && end > start && (bytes[end] & 0xc0) === 0x80) end -= 1;
    if (end === start) {
      end += 1;
      while (end < bytes.length && (bytes[end] & 0xc0) === 0x80) end += 1;
    }
    chunks.push(decoder.decode(bytes.subarray(start, end)));
    start = end;
  }
  return chunks;
}

// The stdout events of lines, each line with its line feed, cut into chunks.
export function chunked_events(
  lines: readonly string[], sizes?: readonly number[], extra: Partial<RuntimeEvent> = {},
): RuntimeEvent[] {
  return cut_utf8(lines.map((line) => `${line}\n`).join(""), sizes)
    .map((chunk) => runtime_event("stdout", chunk, extra));
}

export function record_lines(records: readonly unknown[]): string[] {
  return records.map((record) => JSON.stringify(record));
}
