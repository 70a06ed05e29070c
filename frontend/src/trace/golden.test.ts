// @vitest-environment node
// The recorded runtime-event streams of every adapter (scripts/record-golden-
// events) as the run inspector sees them: the reviewed trace entries and items
// of each recording, next to it as <name>.trace.json. After a new recording,
// `npx vitest run -u src/trace/golden` rewrites them; review the diff. The
// same suite runs inside WebKitGTK, where the files are compared as data.
/// <reference types="vite/client" />

import { describe, expect, it } from "vitest";
import { apply_runtime_event } from "../events";
import { golden_recordings, shown, starting_workspace } from "../test-support/golden_recordings";
import type { JsonValue, RuntimeAdapter } from "../state";
import { build_trace_entries } from "./entries";
import { group_trace_items } from "./group";
import { is_call_item, is_reasoning_item, is_reply_item, type TraceEntry, type TraceItem } from "../output/trace_types";

const expected_files = import.meta.glob<string>("../events/golden/*.trace.json", {
  query: "?raw", import: "default", eager: true,
});
// Vitest's file snapshots (which write new files and update them) exist only
// under Node.
const node = (globalThis as { process?: { versions?: { node?: string } } }).process;
const has_file_snapshots = typeof node?.versions?.node === "string";

describe.each(golden_recordings)("golden trace of $name", ({ name, adapter, events }) => {
  // Event ids are random; the files name each event by its place in the recording.
  const places = new Map(events.map((event, index) => [event.id, `#${index}`]));
  const place = (id: string) => places.get(id) ?? id;
  const short_id = (id: string) => id.replace(/^trace:([^:]+)/, (_, event: string) => `trace:${place(event)}`);
  const data = (value: JsonValue | undefined) => value === undefined ? undefined : shown(JSON.stringify(value));

  const entry_view = (entry: TraceEntry) => ({
    id: short_id(entry.id), kind: entry.kind, category: entry.category, title: entry.title, phase: entry.phase,
    severity: entry.severity, eventType: entry.eventType, summary: entry.summary,
    sourceIds: entry.sourceIds.map(place), text: shown(entry.text),
  });

  const item_view = (item: TraceItem) => {
    const common = {
      id: short_id(item.id), category: item.category, title: item.title, phase: item.phase, severity: item.severity,
      summary: item.summary, sourceIds: item.sourceIds.map(place),
    };
    if (is_call_item(item)) {
      const { call } = item;
      return {
        ...common, call: {
          id: call.id, status: call.status, records: call.records.length, startedAt: call.startedAt,
          endedAt: call.endedAt, input: data(call.input), output: data(call.output), inputNote: call.inputNote,
          outputNote: call.outputNote,
        },
      };
    }
    const stream = is_reply_item(item) ? item.message : is_reasoning_item(item) ? item.reasoning : undefined;
    if (stream === undefined) return { ...common, kind: item.kind, eventType: item.eventType };
    const shape = is_reply_item(item) ? "message" : "reasoning";
    return { ...common, [shape]: { status: stream.status, records: stream.records.length, text: shown(stream.text) } };
  };

  it("gives the reviewed entries and items", async () => {
    expect(adapter).toBeDefined();
    const task = events.reduce(apply_runtime_event, starting_workspace(events, adapter as RuntimeAdapter)).tasks[0];
    const reviewed = { entries: build_trace_entries(task).map(entry_view), items: group_trace_items(task).map(item_view) };
    const path = `../events/golden/${name}.trace.json`;
    if (has_file_snapshots) await expect(`${JSON.stringify(reviewed, null, 2)}\n`).toMatchFileSnapshot(path);
    else expect(JSON.parse(JSON.stringify(reviewed))).toEqual(JSON.parse(expected_files[path] ?? "null"));
  });
});
