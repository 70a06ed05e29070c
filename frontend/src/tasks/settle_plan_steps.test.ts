// @vitest-environment node
import { describe, expect, it } from "vitest";
import { deep_freeze, type MemberRunStatus, type PlanStep, type TaskRecord } from "../state";
import { settle_plan_steps } from "./settle_plan_steps";

function step(id: string, status: PlanStep["status"], extra: Partial<PlanStep> = {}): PlanStep {
  return {
    id, title: id, instructions: "", kind: "agent", memberIds: ["m1"], dependsOn: [], expectedOutput: "",
    failurePolicy: "halt", status, ...extra,
  };
}

function task(statuses: MemberRunStatus[], plan: PlanStep[], orchestration?: TaskRecord["orchestration"]): TaskRecord {
  const members = statuses.map((status, index) => ({
    id: `m${index + 1}`, name: "", role: "", runtimeId: "codex", modelId: "", model: "", status,
    runtime: { id: "codex", name: "Codex", executable: "codex", adapter: "codex" as const, enabled: true, args: [], defaultModel: "" },
  }));
  return deep_freeze({
    id: "t", title: "t", directory: "", workingDirectories: [], mode: "team", members: [], createdAt: "",
    messages: [], events: [], plan, ...(orchestration ? { orchestration } : {}),
    runs: [{ id: "r1", createdAt: "", directory: "", workingDirectories: [], prompt: "", members }],
  });
}

describe("settle_plan_steps", () => {
  it.each([
    { case: "every member completed", statuses: ["completed", "completed"], after: "review" },
    { case: "one member failed", statuses: ["completed", "failed"], after: "failed" },
    { case: "one member interrupted", statuses: ["interrupted", "completed"], after: "failed" },
    { case: "a member still runs", statuses: ["completed", "running"], after: "running" },
  ] as const)("a running step whose run has $case becomes $after", ({ statuses, after }) => {
    const settled = settle_plan_steps(task([...statuses], [step("a", "running", { runId: "r1" })]));
    expect(settled.plan?.[0].status).toBe(after);
  });

  it("returns the very task when nothing moves, and keeps unmoved steps", () => {
    const untouched = task(["running"], [step("a", "running", { runId: "r1" }), step("b", "pending")], "running");
    expect(settle_plan_steps(untouched)).toBe(untouched);
    const missing_run = task(["completed"], [step("a", "running", { runId: "gone" })]);
    expect(settle_plan_steps(missing_run)).toBe(missing_run);
    const moved = task(["completed"], [step("a", "running", { runId: "r1" }), step("b", "pending")]);
    expect(settle_plan_steps(moved).plan?.[1]).toBe(moved.plan?.[1]);
  });

  it("stops a running orchestration on a halting failure once nothing runs", () => {
    const halting = task(["failed"], [step("a", "running", { runId: "r1" })], "running");
    expect(settle_plan_steps(halting).orchestration).toBe("stopped");
    const continuing = task(["failed"], [step("a", "running", { runId: "r1", failurePolicy: "continue" })], "running");
    expect(settle_plan_steps(continuing).orchestration).toBe("running");
    const busy = task(["running"], [step("a", "failed")], "running");
    expect(settle_plan_steps(busy)).toBe(busy);
  });
});
