// @vitest-environment node
import { describe, expect, it } from "vitest";
import { deep_freeze, type PlanStep, type TaskRecord, type TaskResult } from "../state";
import { default_settings } from "../state/defaults";
import { run_with, snapshot, task } from "../test-support/snapshots";
import { task_is_accepted } from "./acceptance";
import { create_task } from "./create";
import { validate_plan } from "./plan";
import { check_task_runnable, review_task_result, set_task_status, submit_task_result } from "./results";

const result = (id: string, extra: Partial<TaskResult> = {}): TaskResult =>
  ({ id, summary: id, evidence: "", createdAt: "", verdict: "submitted", requirementsVersion: 0, ...extra });
const accepted = (extra: Partial<TaskRecord> = {}) =>
  task("dep", { businessStatus: "done", results: [result("r", { verdict: "accepted", evidence: "log" })], ...extra });

describe("acceptance", () => {
  it.each<[string, TaskRecord, boolean]>([
    ["done with an accepted, evidenced last result", accepted(), true],
    ["a note instead of evidence", accepted({ results: [result("r", { verdict: "accepted", reviewNote: "ok" })] }), true],
    ["no evidence and no note", accepted({ results: [result("r", { verdict: "accepted", evidence: " " })] }), false],
    ["requirements changed since", accepted({ requirementsVersion: 1 }), false],
    ["not done", accepted({ businessStatus: "review" }), false],
  ])("%s: %s", (_name, subject, expected) => {
    expect(task_is_accepted(subject)).toBe(expected);
  });
});

describe("check_task_runnable", () => {
  const workspace = snapshot([accepted(), task("open", { title: "Open work" })]);
  it.each<[string, TaskRecord, string | null]>([
    ["the demo", task("d", { demo: true }), "Create a real task first"],
    ["a done task", task("t", { businessStatus: "done" }), "Set the task back to in progress first"],
    ["a cancelled task", task("t", { businessStatus: "cancelled" }), "Set the task back to in progress first"],
    ["unaccepted and missing dependencies", task("t", { dependencies: ["open", "gone", "dep"] }), "Dependencies have not been accepted: Open work, Missing task"],
    ["accepted dependencies", task("t", { dependencies: ["dep"] }), null],
  ])("%s", (_name, subject, message) => {
    const check = () => check_task_runnable(workspace, deep_freeze(subject));
    if (message === null) expect(check).not.toThrow();
    else expect(check).toThrow(message);
  });
});

describe("results and review", () => {
  const base = deep_freeze(task("t", { runs: [run_with("run", ["completed"])], requirementsVersion: 1 }));

  it.each<[string, TaskRecord, { summary: string; evidence: string; runId?: string }, string]>([
    ["a blank summary first", { ...base, runs: [run_with("run", ["running"])] }, { summary: " ", evidence: "" }, "Enter a result summary"],
    ["a running member", { ...base, runs: [run_with("run", ["running"])] }, { summary: "s", evidence: "" }, "The run is still active. Submit the result after it ends."],
    ["an unknown run", base, { summary: "s", evidence: "", runId: "zz" }, "The run referenced by this result does not exist"],
  ])("submit refuses %s", (_name, subject, input, message) => {
    expect(() => submit_task_result(subject, input)).toThrow(message);
  });

  it("submits against the current requirements and reviews the latest", () => {
    const first = submit_task_result(base, { summary: " a ", evidence: " e ", runId: "run" });
    const second = submit_task_result(first, { summary: "b", evidence: "" });
    expect(second.businessStatus).toBe("review");
    expect(second.results?.map((r) => [r.summary, r.evidence, r.verdict, r.requirementsVersion])).toEqual([["a", "e", "submitted", 1], ["b", "", "submitted", 1]]);
    const [older, latest] = second.results ?? [];
    expect(() => review_task_result(second, older.id, true, "ok")).toThrow("Review the latest submitted result; a historical result cannot complete the current task.");
    const returned = review_task_result(second, older.id, false, " no ");
    expect(returned.businessStatus).toBe("review");
    expect(returned.results?.[0]).toMatchObject({ verdict: "rejected", reviewNote: "no" });
    expect(review_task_result(returned, older.id, true, "again")).toBe(returned);
    const done = review_task_result(returned, latest.id, true, "looks right");
    expect(done.businessStatus).toBe("done");
    expect(task_is_accepted(done)).toBe(true);
  });

  it.each<[string, TaskRecord, string, boolean, string]>([
    ["a running member", { ...base, runs: [run_with("run", ["running"])], results: [result("r")] }, "r", true, "A result cannot be accepted while the run is active"],
    ["an unknown result", { ...base, results: [result("r")] }, "x", true, "Result does not exist"],
    ["changed requirements", { ...base, results: [result("r")] }, "r", true, "Task requirements changed. Submit a new result against the current requirements."],
    ["a blank note", { ...base, results: [result("r", { requirementsVersion: 1 })] }, "r", false, "Enter acceptance evidence"],
  ])("review refuses %s", (_name, subject, id, accept, message) => {
    expect(() => review_task_result(deep_freeze(subject), id, accept, " ")).toThrow(message);
  });

  it.each<[string, TaskRecord, TaskRecord["businessStatus"] & string, string | null]>([
    ["done without an accepted result", base, "done", "Submit and accept a result for the current requirements before completing the task"],
    ["cancelled while running", { ...base, runs: [run_with("run", ["running"])] }, "cancelled", "Stop the current run first"],
    ["done once accepted", accepted({ businessStatus: "review" }), "done", null],
    ["blocked while running", { ...base, runs: [run_with("run", ["running"])] }, "blocked", null],
  ])("set_task_status: %s", (_name, subject, status, message) => {
    const set = () => set_task_status(deep_freeze(subject), status);
    if (message === null) expect(set().businessStatus).toBe(status);
    else expect(set).toThrow(message);
  });
});

describe("validate_plan", () => {
  const step = (id: string, extra: Partial<PlanStep> = {}): PlanStep => ({
    id, title: id, instructions: "", kind: "agent", memberIds: ["m"], dependsOn: [], expectedOutput: "",
    failurePolicy: "halt", status: "pending", ...extra,
  });
  const with_plan = (plan: PlanStep[]) =>
    deep_freeze(task("t", { plan, members: [{ id: "m", name: "M", role: "R", runtimeId: "codex", modelId: "" }] }));

  it.each<[string, PlanStep[], string | null]>([
    ["repeated ids", [step("a"), step("a", { title: " " })], "Duplicate step identifiers"],
    ["a blank title", [step("a", { title: " " })], "Enter a step name"],
    ["an agent step without members", [step("a", { title: "Build", memberIds: [] })], "Build: Select a valid member"],
    ["a foreign member", [step("a", { title: "Build", memberIds: ["m", "x"] })], "Build: Select a valid member"],
    ["a human step without members", [step("a", { kind: "human", memberIds: [] })], null],
    ["a missing dependency", [step("a", { dependsOn: ["z"] })], "Step dependency does not exist"],
    ["a cycle", [step("a", { dependsOn: ["b"] }), step("b", { dependsOn: ["a"] })], "Step dependencies cannot form a cycle"],
    ["a diamond", [step("a", { dependsOn: ["b", "c"] }), step("b", { dependsOn: ["c"] }), step("c")], null],
  ])("%s", (_name, plan, message) => {
    const check = () => validate_plan(with_plan(plan));
    if (message === null) expect(check).not.toThrow();
    else expect(check).toThrow(message);
  });
});

describe("create_task", () => {
  const settings = { ...default_settings("en"), defaultRuntime: "claude", defaultDirectory: "/default/" };

  it("staffs one member from the default runtime and takes the default directory", () => {
    const created = create_task(settings, { title: " Fix it " }, "zh");
    expect(created).toMatchObject({
      title: "Fix it", directory: "/default", workingDirectories: ["/default"], mode: "solo", executor: "agent",
      businessStatus: "todo", priority: "normal", acceptance: "", dependencies: [], results: [], plan: [],
    });
    expect(created.members).toMatchObject([{ name: "Claude Code", role: "执行", runtimeId: "claude" }]);
    expect(created).not.toHaveProperty("goalId");
  });

  it.each([
    ["a human executor has no members", { title: "x", executor: "human" as const }, 0, "solo"],
    ["given members make a team", { title: "x", members: [settings.runtimes, settings.runtimes].map((_, i) => ({ id: `${i}`, name: "", role: "", runtimeId: "codex", modelId: "" })) }, 2, "team"],
  ])("%s", (_name, input, count, mode) => {
    const created = create_task(settings, input, "en");
    expect([created.members.length, created.mode]).toEqual([count, mode]);
  });

  it("prefers the given directory list and refuses a blank title", () => {
    expect(create_task(settings, { title: "x", directory: "/d", workingDirectories: ["/w/", "/v"] }, "en").workingDirectories).toEqual(["/w", "/v"]);
    expect(create_task(settings, { title: "x", directory: "" }, "en").workingDirectories).toEqual([]);
    expect(() => create_task(settings, { title: "  " }, "en")).toThrow("Enter a task name");
  });
});
