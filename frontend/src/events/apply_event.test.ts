// @vitest-environment node
import { describe, expect, it } from "vitest";
import { deep_freeze, replaced_places, type ChatMessage, type RuntimeAdapter, type RuntimeEvent, type WorkspaceSnapshot } from "../state";
import { apply_runtime_event, apply_runtime_events, latest_run_status, merge_trace_events } from "./apply_event";
import { golden_recordings, starting_workspace } from "../test-support/golden_recordings";
import { build_member_output_state, member_output_state } from "./member_output";
import { reconcile_active_turns } from "./reconcile";
import { grown_text_of } from "../text/grown_text";
import {
  at, first_member, first_task, line_events, messages_rebuilt_from_scratch, one_member_workspace, run_member, runtime_event,
  task_record, task_run, workspace,
} from "../test-support/event_fixtures";

function apply_all(snapshot: WorkspaceSnapshot, events: readonly RuntimeEvent[]): WorkspaceSnapshot {
  return events.reduce(apply_runtime_event, snapshot);
}

const chunk = (text: string) =>
  ({ type: "kimi.acp.update", update: { sessionUpdate: "agent_message_chunk", content: { type: "text", text } } });

describe("apply_runtime_event", () => {
  it("appends the event, moves the status and derives the member's messages", () => {
    const start = one_member_workspace("kimi");
    const after = apply_all(start, [
      runtime_event("started", "", { timestamp: at(1) }),
      ...line_events([{ type: "kimi.session", sessionId: "sess-1", resumed: false }, chunk("Hi")], { timestamp: at(2) }),
    ]);
    expect(first_task(after).events.map((event) => event.timestamp)).toEqual([at(1), at(2), at(2)]);
    expect(first_member(after)).toMatchObject({ status: "running", sessionId: "sess-1" });
    expect(first_task(after).messages).toEqual([{
      id: "runtime:r:m:kimi:1", role: "assistant", text: "Hi", createdAt: at(2), runId: "r", memberId: "m",
      streaming: true, kind: "message",
    }]);
    const done = apply_runtime_event(after, runtime_event("completed"));
    expect(first_member(done).status).toBe("completed");
    expect(first_task(done).messages[0].streaming).toBe(false);
  });

  it("gives a command-line member's message the pieces its text grew by, through batches too, and once it ended", () => {
    const lines = ["one\n", "two\n", "three\n", "four\n"];
    const one_by_one = apply_all(one_member_workspace("generic"), lines.map((line) => runtime_event("stdout", line)));
    const batched = apply_runtime_events(one_by_one, lines.map((line) => runtime_event("stdout", line)));
    // A finished reply read whole would be copied into one string of its own.
    const completed = apply_runtime_event(one_by_one, runtime_event("completed"));
    const no_longer_live = reconcile_active_turns(one_by_one, []);
    const cases = [[one_by_one, lines.join(""), true], [batched, lines.join("").repeat(2), true], [completed, lines.join(""), false], [no_longer_live, lines.join(""), false]] as const;
    for (const [snapshot, text, streaming] of cases) {
      const [message] = first_task(snapshot).messages;
      expect(message.streaming).toBe(streaming);
      expect(message.text).toBe(text);
      expect(grown_text_of(message)?.text).toBe(text);
      expect(grown_text_of(message)?.end(6)).toBe("\nfour\n");
    }
  });

  it.each([
    { case: "an event of the usual fields", event: runtime_event("stdout", "x\n") },
    { case: "an ending with its exit code", event: { ...runtime_event("completed"), exitCode: 3 } },
    { case: "an event with a field of another kind", event: { ...runtime_event("stderr", "e\n"), extra: [1] } as RuntimeEvent },
  ])("keeps $case as an object of its own with every field as it came", ({ event }) => {
    const kept = first_task(apply_runtime_event(one_member_workspace("generic"), event)).events.at(-1);
    expect(kept).toEqual(event);
    expect(kept).not.toBe(event);
  });

  it.each([
    { case: "a run the task lacks", event: { runId: "other" } },
    { case: "a member the run lacks", event: { memberId: "other" } },
    { case: "a task that does not exist", event: { taskId: "other" } },
    { case: "an unknown kind", event: { kind: "progress" as RuntimeEvent["kind"] } },
  ])("returns the very snapshot for $case", ({ event }) => {
    const snapshot = one_member_workspace("claude");
    expect(apply_runtime_event(snapshot, runtime_event("stdout", "x\n", event))).toBe(snapshot);
  });

  it("never touches the demo task", () => {
    const snapshot = workspace([task_record("t", [task_run("r", [run_member("m", "codex")])], { demo: true })]);
    expect(apply_runtime_event(snapshot, runtime_event("completed"))).toBe(snapshot);
    expect(merge_trace_events(snapshot, [runtime_event("completed")])).toBe(snapshot);
  });

  it("holds a duplicate id once, live and then again from the trace", () => {
    const event = runtime_event("stdout", `${JSON.stringify(chunk("once"))}\n`);
    const live = apply_runtime_event(one_member_workspace("kimi"), event);
    expect(apply_runtime_event(live, { ...event, text: "different content" })).toBe(live);
    expect(merge_trace_events(live, [event])).toBe(live);
    expect(first_task(live).messages.map((message) => message.text)).toEqual(["once"]);
  });

  // Two lists grown apart from one state take over where its outputs sit; a
  // key the other list placed elsewhere must still be found in its own.
  it("keeps each of two lists grown apart from one task to its own outputs", () => {
    const item = (type: string, id: string) => ({ type, item: { id, type: "agent_message", text: `reply ${id}` } });
    const base = apply_all(one_member_workspace("codex"), line_events([item("item.completed", "first")]));
    const one = apply_all(base, line_events([item("item.started", "x")]));
    const two = apply_all(base, line_events([item("item.started", "y"), item("item.started", "x")]));
    const outputs = (snapshot: WorkspaceSnapshot) => {
      const task = first_task(snapshot);
      const live = member_output_state(task, task.runs[0], first_member(snapshot));
      expect(live).toEqual(build_member_output_state(task.events, task.runs[0], first_member(snapshot)));
      return live.outputs.map((output) => [output.key, output.streaming]);
    };
    expect(outputs(apply_all(one, line_events([item("item.completed", "x")])))).toEqual([["codex:first", false], ["codex:x", false]]);
    expect(outputs(apply_all(two, line_events([item("item.completed", "y")])))).toEqual([
      ["codex:first", false], ["codex:y", false], ["codex:x", true],
    ]);
  });

  it("applies a batch as one event after the other, each task's list copied once and its outputs as if rebuilt", () => {
    const start = workspace([
      task_record("t", [task_run("r", [run_member("m", "kimi"), run_member("n", "kimi")])]),
      task_record("u", [task_run("r", [run_member("m", "kimi")])]),
    ]);
    const events = [
      ...line_events([chunk("Hi"), chunk(" there")]),
      ...line_events([chunk("Hello")], { memberId: "n" }),
      ...line_events([chunk("Other task")], { taskId: "u" }),
      ...line_events([chunk(" again")], { memberId: "n" }),
      runtime_event("completed"),
    ];
    const one_by_one = apply_all(start, [...events, events[0]]);
    const batched = apply_runtime_events(start, [...events, events[0]]);
    expect(batched).toEqual(one_by_one);
    const task = first_task(batched);
    for (const member of task.runs[0].members) {
      expect(member_output_state(task, task.runs[0], member)).toEqual(build_member_output_state(task.events, task.runs[0], member));
    }
    // What came before is untouched (every fixture is frozen), and a list made by the batch grows no further.
    const held = task.events.length;
    const later = apply_runtime_events(batched, [runtime_event("stderr", "late")]);
    expect(first_task(later).events).toHaveLength(held + 1);
    expect(task.events).toHaveLength(held);
    // The task list the batch made once says which places it replaced, and a
    // later batch leaves it as it was.
    expect(replaced_places(start.tasks, batched.tasks)).toEqual(expect.arrayContaining([0, 1]));
    expect(later.tasks).not.toBe(batched.tasks);
    expect(batched.tasks[0]).toBe(task);
  });

  it("lets stderr change nothing but the event list", () => {
    const before = apply_runtime_event(one_member_workspace("kimi"), line_events([chunk("x")])[0]);
    const after = apply_runtime_event(before, runtime_event("stderr", "warning"));
    expect(first_task(after).events).toHaveLength(2);
    expect(first_task(after).messages).toBe(first_task(before).messages);
    expect(first_task(after).runs).toBe(first_task(before).runs);
  });

  it.each([
    { from: "running", kinds: ["failed"], to: "failed" },
    { from: "interrupted", kinds: ["failed"], to: "failed" },
    { from: "running", kinds: ["stopped", "completed"], to: "stopped" },
    { from: "completed", kinds: ["started"], to: "completed" },
    { from: "interrupted", kinds: ["started"], to: "interrupted" },
    { from: "running", kinds: ["stdout", "stderr"], to: "running" },
  ] as const)("moves $from through $kinds to $to, live and from the trace", ({ from, kinds, to }) => {
    const snapshot = one_member_workspace("codex", from);
    const events = kinds.map((kind) => runtime_event(kind, kind === "stdout" ? "{}\n" : ""));
    expect(first_member(apply_all(snapshot, events)).status).toBe(to);
    expect(first_member(merge_trace_events(snapshot, events)).status).toBe(to);
  });

  it("keeps messages in time order, unparsable times first", () => {
    const user: ChatMessage = { id: "u", role: "user", text: "go", createdAt: at(5) };
    const broken: ChatMessage = { id: "b", role: "system", text: "?", createdAt: "not a time" };
    const snapshot = workspace([task_record("t", [task_run("r", [run_member("m", "kimi")])], { messages: [user, broken] })]);
    const after = apply_all(snapshot, line_events([chunk("early")], { timestamp: at(2) }));
    expect(first_task(after).messages.map((message) => message.id)).toEqual(["b", "runtime:r:m:kimi:1", "u"]);
  });

  it("moves the plan step of a run that ended", () => {
    const step = { id: "s", title: "s", instructions: "", kind: "agent" as const, memberIds: ["m"], dependsOn: [], expectedOutput: "", failurePolicy: "halt" as const, status: "running" as const, runId: "r" };
    const snapshot = workspace([task_record("t", [task_run("r", [run_member("m", "codex")])], { plan: [step], orchestration: "running" })]);
    const failed = apply_runtime_event(snapshot, runtime_event("failed"));
    expect(first_task(failed)).toMatchObject({ orchestration: "stopped", plan: [{ status: "failed" }] });
  });
});

// Each recorded run alone, and beside a second member replaying it a second
// earlier with their events interleaved (its replies then belong before the
// first one's): after each event the messages are those a rebuild of the
// member's messages over the whole list gives.
describe.each(golden_recordings)("the messages of recording $name", ({ adapter, events }) => {
  const beside = events.map((event) => ({
    ...event, id: `${event.id}-beside`, memberId: `${event.memberId}-beside`,
    timestamp: new Date(Date.parse(event.timestamp) - 1000).toISOString(),
  }));
  const interleaved = events.flatMap((event, index) => (index % 3 === 2 ? [event, beside[index - 2], beside[index - 1], beside[index]] : [event]))
    .concat(beside.slice(events.length - (events.length % 3)));
  it.each([["alone", events], ["beside a second member", interleaved]])("follow each event, %s, as a rebuild from scratch", (_, stream) => {
    let snapshot = starting_workspace(stream, adapter as RuntimeAdapter);
    for (const event of stream) {
      const before = snapshot.tasks[0];
      snapshot = apply_runtime_event(snapshot, event);
      expect(snapshot.tasks[0].messages).toEqual(messages_rebuilt_from_scratch(before, snapshot.tasks[0], event));
    }
  });
});

describe("reconcile_active_turns", () => {
  const streaming = apply_all(one_member_workspace("kimi"), line_events([chunk("Working")]));

  it("interrupts a running member without a live turn, and streams its last output once the turn is live again", () => {
    const reloaded = reconcile_active_turns(streaming, []);
    expect(first_member(reloaded).status).toBe("interrupted");
    expect(first_task(reloaded).messages.every((message) => message.streaming === false)).toBe(true);

    const live = reconcile_active_turns(reloaded, [{ runId: "r", memberId: "m", stopping: true }]);
    expect(first_member(live).status).toBe("running");
    expect(first_task(live).messages.map((message) => message.streaming)).toEqual([true]);
    expect(reconcile_active_turns(live, [{ runId: "r", memberId: "m", stopping: false }])).toBe(live);
  });

  it("rebuilds derived messages and session ids after a trace merge", () => {
    const events = line_events([{ type: "kimi.session", sessionId: "k-9" }, chunk("From the trace")]);
    const merged = merge_trace_events(one_member_workspace("kimi"), events);
    expect(first_task(merged).messages).toEqual([]);
    const reconciled = reconcile_active_turns(merged, [{ runId: "r", memberId: "m", stopping: false }]);
    expect(first_member(reconciled).sessionId).toBe("k-9");
    expect(first_task(reconciled).messages.map((message) => [message.text, message.streaming])).toEqual([["From the trace", true]]);
  });

  it("drops a Claude Code result message that repeats the reply", () => {
    const reply = { type: "assistant", message: { id: "a", content: [{ type: "text", text: "The answer" }] } };
    const stale: ChatMessage = { id: "runtime:r:m:result:old", role: "assistant", text: "The answer\r\n", createdAt: at(1), runId: "r", memberId: "m" };
    const own: ChatMessage = { ...stale, id: "runtime:r:m:result:other", text: "Something else" };
    const snapshot = workspace([task_record("t", [task_run("r", [run_member("m", "claude", "completed")])], { messages: [stale, own] })]);
    const merged = merge_trace_events(snapshot, line_events([reply, { type: "result", result: "The answer" }]));
    const ids = first_task(reconcile_active_turns(merged, [])).messages.map((message) => message.id);
    expect(ids).toEqual(["runtime:r:m:result:other", "runtime:r:m:claude:a"]);
  });

  it("returns the very snapshot when everything is in line", () => {
    const settled = reconcile_active_turns(apply_runtime_event(streaming, runtime_event("completed")), []);
    expect(reconcile_active_turns(settled, [])).toBe(settled);
    const frozen = deep_freeze(one_member_workspace("pi", "completed"));
    expect(reconcile_active_turns(frozen, [])).toBe(frozen);
  });
});

describe("latest_run_status", () => {
  it.each([
    { statuses: [], expected: "idle" },
    { statuses: ["completed", "failed"], expected: "failed" },
    { statuses: ["interrupted", "running"], expected: "running" },
    { statuses: ["stopped", "interrupted"], expected: "interrupted" },
    { statuses: ["completed", "stopped"], expected: "stopped" },
  ] as const)("of a last run with $statuses is $expected", ({ statuses, expected }) => {
    const members = statuses.map((status, index) => run_member(`m${index}`, "codex", status));
    const old_run = task_run("old", [run_member("x", "codex", "running")]);
    expect(latest_run_status(task_record("t", [old_run, task_run("r", members)]))).toBe(expected);
  });

  it("is idle without runs", () => {
    expect(latest_run_status(task_record("t", []))).toBe("idle");
  });
});
