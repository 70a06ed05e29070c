// @vitest-environment node
import { describe, expect, it } from "vitest";
import { deep_freeze, type MemberRunStatus } from "../state";
import { RUNTIME_TEXTS } from "../runtimes/messages";
import { summarize_run_activity } from "./run_activity";
import { at, line_events, run_member, runtime_event, task_record, task_run } from "../test-support/event_fixtures";

function run_with(statuses: Record<string, MemberRunStatus>) {
  const run = task_run("r", Object.entries(statuses).map(([id, status]) => run_member(id, "codex", status)));
  const events = [
    runtime_event("started", "", { memberId: "a", timestamp: at(1) }),
    ...line_events([{ type: "item.started", item: { id: "c", type: "command_execution" } }], { memberId: "a", timestamp: at(5) }),
    runtime_event("started", "", { memberId: "b", timestamp: at(3) }),
  ];
  const task = deep_freeze(task_record("t", [run], { events }));
  return { task, run: task.runs[0] };
}

describe("summarize_run_activity", () => {
  // "a" spoke last; the member named is the newest of those whose status gave the phase.
  it.each([
    { statuses: { a: "completed", b: "interrupted" }, phase: "interrupted", label: "Run interrupted", named: "b" },
    { statuses: { a: "stopped", b: "completed" }, phase: "stopped", label: "Stopped", named: "a" },
    { statuses: { a: "completed", b: "stopped" }, phase: "stopped", label: "Stopped", named: "b" },
    { statuses: { a: "stopped", b: "stopped" }, phase: "stopped", label: "Stopped", named: "a" },
    { statuses: { a: "completed", b: "completed" }, phase: "completed", label: "Run complete", named: "a" },
  ] as const)("sums up settled members $statuses as $label naming $named", ({ statuses, phase, label, named }) => {
    const { task, run } = run_with(statuses);
    expect(summarize_run_activity(task, run)).toEqual({ phase, label, lastEventAt: at(5), memberId: named });
  });

  it.each([
    ["its failure alone", [], "Runtime exited with code 1", "Runtime exited with code 1"],
    [
      "its failure and the last three lines it wrote to standard error",
      ["warming up\n", "one\r\ntwo\n\n  ", "three\nfour\n"],
      "Native Agent connection disconnected before completing this turn; input was not replayed",
      "Native Agent connection disconnected before completing this turn; input was not replayed\ntwo\nthree\nfour",
    ],
    ["each line cut to what a row can show", ["e".repeat(5000)], "x".repeat(600), `${"x".repeat(500)}\n${"e".repeat(500)}`],
  ] as const)("a failed member's summary carries %s", (_name, stderr, failed, failure) => {
    const run = task_run("r", [run_member("a", "claude", "failed"), run_member("b", "codex", "completed")]);
    const events = [
      runtime_event("started", "", { memberId: "a", timestamp: at(1) }),
      ...stderr.map((text) => runtime_event("stderr", text, { memberId: "a", timestamp: at(2) })),
      runtime_event("stderr", "not the failed member's\n", { memberId: "b", timestamp: at(2) }),
      runtime_event("failed", failed, { memberId: "a", timestamp: at(3) }),
      runtime_event("completed", "", { memberId: "b", timestamp: at(4) }),
    ];
    const task = deep_freeze(task_record("t", [run], { events }));
    expect(summarize_run_activity(task, task.runs[0])).toEqual({ phase: "failed", label: "Run failed", lastEventAt: at(4), memberId: "a", failure });
    expect(summarize_run_activity(task, task.runs[0], "b")).not.toHaveProperty("failure");
  });

  // Claude Code refuses its bypass mode for root in its own words, naming a
  // flag the person never set: the summary says what to change, and where.
  it.each([
    ["claude", { text: RUNTIME_TEXTS.claude_bypass_as_root, runtimeId: "claude" }],
    ["codex", undefined],
  ] as const)("a %s member refused for running as root is given advice: %o", (adapter, advice) => {
    const run = task_run("r", [run_member("a", adapter, "failed")]);
    const events = [
      runtime_event("started", "", { memberId: "a", timestamp: at(1) }),
      runtime_event("stderr", "--dangerously-skip-permissions cannot be used with root/sudo privileges for security reasons\n", { memberId: "a", timestamp: at(2) }),
      runtime_event("failed", "Native Agent connection disconnected before completing this turn; input was not replayed", { memberId: "a", timestamp: at(3) }),
    ];
    const task = deep_freeze(task_record("t", [run], { events }));
    expect(summarize_run_activity(task, task.runs[0]).advice).toEqual(advice);
  });

  it("shows the newest running member, in the interface language", () => {
    const { task, run } = run_with({ a: "running", b: "running" });
    expect(summarize_run_activity(task, run, undefined, "en")).toEqual({
      phase: "tool", label: "Running tool", summary: "Run local command", summaryEn: "Run local command",
      lastEventAt: at(5), memberId: "a",
    });
    expect(summarize_run_activity(task, run, undefined, "zh").summary).toBe("运行本地命令");
    expect(summarize_run_activity(task, run, "b")).toMatchObject({ label: "Runtime started", memberId: "b" });
  });

  it("prefers running members and waits when there is no member", () => {
    const { task, run } = run_with({ a: "completed", b: "running" });
    expect(summarize_run_activity(task, run).memberId).toBe("b");
    expect(summarize_run_activity(task, run, "nobody")).toEqual({ phase: "waiting", label: "Waiting for runtime" });
  });
});
