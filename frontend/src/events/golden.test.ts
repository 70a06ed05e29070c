/// <reference types="vite/client" />
// Recorded runtime-event streams (scripts/record-golden-events) replayed
// through event application: the reviewed outputs, activity and session ids
// of each adapter. After a new recording, `npx vitest run -u src/events/golden`
// rewrites the expected files; review their diff before committing.

import { describe, expect, it } from "vitest";
import { deep_freeze, type RuntimeAdapter, type RuntimeEvent, type TaskRecord, type WorkspaceSnapshot } from "../state";
import { apply_runtime_event, latest_run_status, merge_trace_events } from "./apply_event";
import { member_output_state } from "./member_output";
import { reconcile_active_turns } from "./reconcile";
import { summarize_run_activity } from "./run_activity";
import { run_member, task_record, task_run, workspace } from "./test_fixtures";

const recordings = import.meta.glob<string>("./golden/*.jsonl", { query: "?raw", import: "default", eager: true });

const ADAPTER_PREFIXES: readonly RuntimeAdapter[] = ["claude", "codex", "kimi", "pi"];

function events_of(text: string): RuntimeEvent[] {
  return text.split("\n").filter((line) => line !== "").map((line) => JSON.parse(line) as RuntimeEvent);
}

// One task with one run per recorded turn, each with the recorded member
// running, as the run start leaves it.
function starting_workspace(events: readonly RuntimeEvent[], adapter: RuntimeAdapter): WorkspaceSnapshot {
  const runs = [...new Set(events.map((event) => event.runId))].map((run_id) => {
    const members = [...new Set(events.filter((event) => event.runId === run_id).map((event) => event.memberId))];
    return task_run(run_id, members.map((member_id) => run_member(member_id, adapter)));
  });
  return workspace([task_record(events[0].taskId, runs)]);
}

// Long texts are shown by their ends and length, so the expected files stay readable.
function shown(text: string): string {
  return text.length <= 240 ? text : `${text.slice(0, 120)} … ${text.slice(-60)} (${text.length} characters)`;
}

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

describe.each(Object.entries(recordings))("golden recording %s", (path, text) => {
  const name = path.replace(/^.*\//, "").replace(/\.jsonl$/, "");
  const adapter = ADAPTER_PREFIXES.find((prefix) => name.startsWith(`${prefix}-`));
  const events = deep_freeze(events_of(text));

  it("replays to the reviewed outputs, activity and session ids", async () => {
    expect(adapter).toBeDefined();
    const start = starting_workspace(events, adapter as RuntimeAdapter);
    const live = events.reduce(apply_runtime_event, start);
    expect(live.tasks[0].events).toHaveLength(events.length);
    await expect(`${JSON.stringify(reviewed(live.tasks[0]), null, 2)}\n`).toMatchFileSnapshot(`./golden/${name}.expected.json`);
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
