// @vitest-environment node
// Recorded runtime-event streams (scripts/record-golden-events) replayed
// through event application: the reviewed outputs, activity and session ids
// of each adapter. After a new recording, `npx vitest run -u src/events/golden`
// rewrites the expected files; review their diff before committing. The same
// suite runs inside WebKitGTK (tests/e2e/page_events.test.mjs), where the
// expected files are compared as data: time parsing, sorting and the session
// pattern must agree in the product's engine.
/// <reference types="vite/client" />

import { describe, expect, it } from "vitest";
import type { RuntimeAdapter, TaskRecord } from "../state";
import { apply_runtime_event, latest_run_status, merge_trace_events } from "./apply_event";
import { golden_recordings, shown, starting_workspace } from "../test-support/golden_recordings";
import { member_output_state } from "./member_output";
import { reconcile_active_turns } from "./reconcile";
import { summarize_run_activity } from "./run_activity";

const expected_files = import.meta.glob<string>("./golden/*.expected.json", {
  query: "?raw", import: "default", eager: true,
});
// Vitest's file snapshots (which write new files and update them) exist only under Node.
const node = (globalThis as { process?: { versions?: { node?: string } } }).process;
const has_file_snapshots = typeof node?.versions?.node === "string";

function reviewed(task: TaskRecord) {
  return {
    runs: task.runs.map((run) => ({
      run: run.id,
      status: latest_run_status({ ...task, runs: [run] }),
      summary: summarize_run_activity(task, run, undefined, "en"),
      members: run.members.map((member) => {
        const state = member_output_state(task, run, member);
        return {
          member: member.id,
          status: member.status,
          sessionId: member.sessionId,
          activity: state.activity,
          outputs: state.outputs.map((output) => ({ ...output, key: shown(output.key), text: shown(output.text) })),
        };
      }),
    })),
    messages: task.messages.map((message) => ({ ...message, id: shown(message.id), text: shown(message.text) })),
  };
}

describe.each(golden_recordings)("golden recording $name", ({ name, adapter, events }) => {
  it("replays to the reviewed outputs, activity and session ids", async () => {
    expect(adapter).toBeDefined();
    const start = starting_workspace(events, adapter as RuntimeAdapter);
    const live = events.reduce(apply_runtime_event, start);
    expect(live.tasks[0].events).toHaveLength(events.length);
    const path = `./golden/${name}.expected.json`;
    const outcome = reviewed(live.tasks[0]);
    if (has_file_snapshots) await expect(`${JSON.stringify(outcome, null, 2)}\n`).toMatchFileSnapshot(path);
    else expect(JSON.parse(JSON.stringify(outcome))).toEqual(JSON.parse(expected_files[path] ?? "null"));
  });

  it("gives the same after a reload from the trace", () => {
    const start = starting_workspace(events, adapter as RuntimeAdapter);
    const live = reconcile_active_turns(events.reduce(apply_runtime_event, start), []);
    const reloaded = reconcile_active_turns(merge_trace_events(start, events), []);
    expect(reviewed(reloaded.tasks[0])).toEqual(reviewed(live.tasks[0]));
    // Delivered twice, live and from the trace, every event is held once.
    expect(merge_trace_events(live, events)).toBe(live);
  });
});
