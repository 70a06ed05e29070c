// @vitest-environment node
import { describe, expect, test } from "vitest";
import type { PlanStep, TaskRecord } from "../state";
import { run_with, task } from "../test-support/snapshots";
import { add_plan_step, can_confirm_step, confirm_plan_step, delete_plan_step, retry_plan_step, type NewStepInput } from "./plan_edits";

const member = { id: "m", name: "Codex", role: "Execution", runtimeId: "codex", modelId: "" };
const step = (id: string, extra: Partial<PlanStep> = {}): PlanStep => ({
  id, title: id, instructions: "", kind: "agent", memberIds: ["m"], dependsOn: [], expectedOutput: "", failurePolicy: "halt", status: "pending", ...extra,
});
const with_plan = (plan: PlanStep[], extra: Partial<TaskRecord> = {}) => task("t", { members: [member], plan, ...extra });
const new_step = (extra: Partial<NewStepInput> = {}): NewStepInput => ({
  title: " C ", instructions: "do", kind: "agent", memberIds: ["m"], dependsOn: [], expectedOutput: "", failurePolicy: "halt", ...extra,
});

describe("adding a step", () => {
  test("appends a pending step with a trimmed title; a human step has no members", () => {
    const added = add_plan_step(with_plan([step("a")]), new_step({ kind: "human", dependsOn: ["a"] }));
    expect(added.plan?.at(-1)).toMatchObject({ title: "C", kind: "human", memberIds: [], dependsOn: ["a"], status: "pending" });
  });

  test.each([
    ["while a member runs", with_plan([], { runs: [run_with("r", ["running"])] }), new_step(), "Cannot change the plan while running"],
    ["while the plan runs", with_plan([], { orchestration: "running" }), new_step(), "Cannot change the plan while running"],
    ["an agent step without members", with_plan([]), new_step({ memberIds: [] }), "C: Select a valid member"],
    ["a member the task lacks", with_plan([]), new_step({ memberIds: ["x"] }), "C: Select a valid member"],
    ["a blank name", with_plan([]), new_step({ title: "  " }), "Enter a step name"],
  ])("is refused %s", (_name, record, given, message) => {
    expect(() => add_plan_step(record, given)).toThrow(message);
  });
});

describe("confirming, retrying and deleting steps", () => {
  test.each([
    ["a reviewed step with output and no dependencies", [step("a", { status: "review", output: "ok" })], true],
    ["without output", [step("a", { status: "review", output: "  " })], false],
    ["a pending agent step", [step("a", { output: "ok" })], false],
    ["a pending human step with output", [step("a", { kind: "human", memberIds: [], output: "ok" })], true],
    ["a dependency still in review", [step("d", { status: "review" }), step("a", { status: "review", output: "ok", dependsOn: ["d"] })], false],
    ["a dependency failed with continue", [step("d", { status: "failed", failurePolicy: "continue" }), step("a", { status: "review", output: "ok", dependsOn: ["d"] })], true],
  ])("Confirm for %s: %s", (_name, plan, allowed) => {
    const record = with_plan(plan);
    expect(can_confirm_step(record, plan.at(-1)!)).toBe(allowed);
    expect(confirm_plan_step(record, "a").plan?.at(-1)?.status).toBe(allowed ? "done" : plan.at(-1)!.status);
  });

  test("Retry step puts a failed step back to pending without its run", () => {
    const retried = retry_plan_step(with_plan([step("a", { status: "failed", runId: "r1" })]), "a").plan![0];
    expect(retried.status).toBe("pending");
    expect("runId" in retried).toBe(false);
    expect(() => retry_plan_step(with_plan([step("a", { status: "failed" })], { runs: [run_with("r", ["running"])] }), "a"))
      .toThrow("Stop the current run first");
  });

  test("a step others depend on is not deleted", () => {
    const record = with_plan([step("a"), step("b", { dependsOn: ["a"] })]);
    expect(() => delete_plan_step(record, "a")).toThrow("Delete dependent steps first");
    expect(delete_plan_step(record, "b").plan?.map((each) => each.id)).toEqual(["a"]);
  });
});
