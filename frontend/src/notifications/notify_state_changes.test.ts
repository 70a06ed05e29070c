// @vitest-environment node
import { describe, expect, it } from "vitest";
import { run_member, task_record, task_run, workspace } from "../test-support/event_fixtures";
import type { MemberRunStatus, TaskRecord } from "../state";
import { notification_name, notify_state_changes } from "./notify_state_changes";

function run_of(statuses: readonly MemberRunStatus[], extra = {}) {
  return { ...task_run("r", statuses.map((status, index) => run_member(`m${index}`, "codex", status))), ...extra };
}

function task(statuses: readonly MemberRunStatus[], extra: Partial<TaskRecord> = {}, run_extra = {}): TaskRecord {
  return task_record("t", [run_of(statuses, run_extra)], { title: "Write docs", ...extra });
}

const plan = [{
  id: "s1", title: "Draft", instructions: "", kind: "agent", memberIds: [], dependsOn: [], expectedOutput: "",
  failurePolicy: "stop", status: "running",
}] as unknown as TaskRecord["plan"];

describe("notify_state_changes", () => {
  const ended = { title: "Conversation ended", body: "Write docs: This run’s response is complete." };
  const failed = { title: "Conversation run failed", body: "Write docs: See the error in the execution trace." };
  const cases: [string, TaskRecord, TaskRecord, unknown[]][] = [
    ["accepting the last result", task(["completed"]), task(["completed"], { businessStatus: "done" }),
      [{ title: "Task completed", body: "Write docs" }]],
    ["an accepted task whose run also ended notifies only its completion",
      task(["running"]), task(["completed"], { businessStatus: "done" }), [{ title: "Task completed", body: "Write docs" }]],
    ["two members completed", task(["running", "running"]), task(["completed", "completed"]), [ended]],
    ["one of two members failed", task(["running", "completed"]), task(["failed", "completed"]), [failed]],
    ["a failed run of a plan step names the step", task(["running"], { plan }, { stepId: "s1" }),
      task(["failed"], { plan }, { stepId: "s1" }),
      [{ ...failed, body: "Write docs · Draft: See the error in the execution trace." }]],
    ["one member still running", task(["running", "running"]), task(["completed", "running"]), []],
    ["a member stopped by the user", task(["running", "running"]), task(["completed", "stopped"]), []],
    ["a member found interrupted", task(["running"]), task(["interrupted"]), []],
    ["a run that was not running before", task(["completed"]), task(["failed"]), []],
    ["a demo task", task(["running"], { demo: true }), task(["completed"], { demo: true }), []],
    ["a task whose history is still loading", task(["running"], { historyPending: true }), task(["completed"], { historyPending: true }), []],
    ["a task whose history just finished loading", task(["running"], { historyPending: true }), task(["completed"]), []],
    ["an already accepted task", task([], { businessStatus: "done" }), task([], { businessStatus: "done", title: "x" }), []],
  ];
  it.each(cases)("%s", (_name, before, after, expected) => {
    expect(notify_state_changes(workspace([before]), workspace([after]), "en")).toEqual(expected);
  });

  it("ignores tasks that are new or unchanged, and speaks the interface language", () => {
    const running = task(["running"]);
    const before = workspace([running]);
    expect(notify_state_changes(before, workspace([running, task_record("new", [])]), "en")).toEqual([]);
    const after = workspace([task(["completed"], { title: "  " })]);
    expect(notify_state_changes(before, after, "zh")).toEqual([{ title: "对话已结束", body: "未命名任务：本次运行的回复已完成。" }]);
  });

  it("puts a long multi-line title on one line of at most 120 units, never splitting a pair", () => {
    const long = `${"line one\n\t".repeat(10)}${"x".repeat(100)}`;
    const name = notification_name(long, "en");
    expect(name.length).toBeLessThanOrEqual(120);
    expect(name).toMatch(/^line one line one [^\n\t]+x$/);
    expect(notification_name(`${"a".repeat(119)}😀`, "en")).toBe("a".repeat(119));
  });
});
