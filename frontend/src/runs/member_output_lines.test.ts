// @vitest-environment node
import fc from "fast-check";
import { describe, expect, it } from "vitest";
import { cut_utf8, run_member, runtime_event, task_record, task_run } from "../test-support/event_fixtures";
import type { RuntimeAdapter, RuntimeEvent, TaskRecord } from "../state";
import { stdout_objects } from "./member_output_lines";

const runs = (adapter: RuntimeAdapter) => [task_run("r", [run_member("m", adapter), run_member("n", adapter)]), task_run("q", [run_member("m", adapter)])];

// What a live stream looks like: records cut into pieces, plain text, lines
// of two members and of another run interleaved, lifecycle events between.
const piece = fc.oneof(
  fc.record({ type: fc.constantFrom("runtime.capabilities", "item"), n: fc.integer() }).chain((record) =>
    fc.array(fc.integer({ min: 1, max: 12 }), { minLength: 1, maxLength: 3 }).map((sizes) => cut_utf8(`${JSON.stringify(record)}\n`, sizes))),
  fc.constantFrom(["plain text\n"], ["{\"open\": "], ["1}\n"], ["\n"], ["  \n"], ["[1]"]),
);
const stream = fc.array(fc.tuple(piece, fc.constantFrom("m", "n"), fc.constantFrom("r", "q"), fc.constantFrom("stdout", "stderr", "completed")), { maxLength: 10 })
  .map((parts) => parts.flatMap(([texts, memberId, runId, kind]): RuntimeEvent[] =>
    kind === "completed" ? [runtime_event("completed", "", { memberId, runId })] : texts.map((text) => runtime_event(kind, text, { memberId, runId }))));

let fresh_ids = 0;
// The same events read from the start: a task id that was never scanned.
function from_scratch(task: TaskRecord, run_index: number) {
  fresh_ids += 1;
  const copy = { ...task, id: `fresh-${fresh_ids}`, events: [...task.events] };
  return stdout_objects(copy, copy.runs[run_index]);
}

describe("stdout objects of a growing event list", () => {
  it("reads each appended list exactly as if it were read from the start", () => {
    fc.assert(fc.property(stream, fc.constantFrom<RuntimeAdapter>("codex", "generic"), (events, adapter) => {
      let task = task_record("live", runs(adapter));
      for (const event of events) {
        task = { ...task, events: [...task.events, event] };
        for (const run_index of [0, 1]) {
          expect(stdout_objects(task, task.runs[run_index])).toEqual(from_scratch(task, run_index));
        }
      }
    }), { numRuns: 60 });
  });

  it.each<[string, (task: TaskRecord) => TaskRecord]>([
    ["an event removed", (task) => ({ ...task, events: task.events.slice(1) })],
    ["an event put in the middle", (task) => ({ ...task, events: [task.events.at(0)!, runtime_event("stdout", "{\"type\":\"x\"}\n"), ...task.events.slice(1)] })],
    ["the member's adapter changed", (task) => ({ ...task, runs: [task_run("r", [run_member("m", "generic")])] })],
  ])("reads the list again after %s", (_name, change) => {
    const lines = ["{\"type\":\"a\"}\n", "{\"type\":", "\"b\"}\n", "{\"type\":\"c\"}\n"];
    let task = task_record("changed", [task_run("r", [run_member("m", "codex")])], { events: lines.map((text) => runtime_event("stdout", text)) });
    expect(stdout_objects(task, task.runs[0]).map(({ line }) => line.type)).toEqual(["a", "b", "c"]);
    task = change(task);
    expect(stdout_objects(task, task.runs[0])).toEqual(from_scratch(task, 0));
  });
});
