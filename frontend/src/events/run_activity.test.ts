import { describe, expect, it } from "vitest";
import { deep_freeze, type MemberRunStatus } from "../state";
import { summarize_run_activity } from "./run_activity";
import { at, line_events, run_member, runtime_event, task_record, task_run } from "./test_fixtures";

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
  it.each([
    { statuses: { a: "completed", b: "interrupted" }, phase: "interrupted", label: "Run interrupted" },
    { statuses: { a: "completed", b: "failed" }, phase: "failed", label: "Run failed" },
    { statuses: { a: "stopped", b: "completed" }, phase: "stopped", label: "Stopped" },
    { statuses: { a: "completed", b: "completed" }, phase: "completed", label: "Run complete" },
  ] as const)("sums up settled members $statuses as $label", ({ statuses, phase, label }) => {
    const { task, run } = run_with(statuses);
    expect(summarize_run_activity(task, run)).toEqual({ phase, label, lastEventAt: at(5), memberId: "a" });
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
