// @vitest-environment node
import { describe, expect, it } from "vitest";
import { apply_runtime_event } from "../events";
import type { PlanStep, RuntimeEventKind, TaskRecord } from "../state";
import { commands, fake_ports, running_run, team_member, team_task, type FakePorts } from "../test-support/run_ports";
import type { StartRequest } from "../shell/native_records";
import { advance_orchestration, build_step_prompt, toggle_orchestration } from "./run_plan";
import { ready_plan_steps } from "../tasks/plan";

function step(id: string, members: string[], extra: Partial<PlanStep> = {}): PlanStep {
  return {
    id, title: `Step ${id}`, instructions: `Do ${id}`, kind: "agent", memberIds: members, dependsOn: [], expectedOutput: `${id} done`,
    failurePolicy: "halt", status: "pending", ...extra,
  };
}

function planned(plan: PlanStep[], extra: Partial<TaskRecord> = {}): TaskRecord {
  return team_task("t", { members: ["a", "b", "c"].map((id) => team_member(id)), plan, orchestration: "running", ...extra });
}

function starts(ports: FakePorts): StartRequest[] {
  return commands(ports, "start_run").map(([request]) => request as StartRequest);
}

// Ends every running member of the run with the outcome.
function finish(ports: FakePorts, step_id: string, kind: RuntimeEventKind) {
  const task = ports.state.tasks[0];
  const run = task.runs.find((candidate) => candidate.id === task.plan!.find((s) => s.id === step_id)!.runId)!;
  for (const member of run.members) {
    ports.state = apply_runtime_event(ports.state, {
      id: `${run.id}-${member.id}-end`, taskId: task.id, runId: run.id, memberId: member.id, timestamp: "2026-01-01T00:00:00.000Z", kind, text: "",
    });
  }
}

// Passes until nothing moves, checking that no pass starts more than one step.
async function settle(ports: FakePorts): Promise<string[]> {
  const started: string[] = [];
  for (let pass = 0; pass < 10; pass += 1) {
    const before = starts(ports).length;
    const state = ports.state;
    await advance_orchestration(ports);
    const now = starts(ports);
    expect(new Set(now.slice(before).map((request) => request.runId)).size).toBeLessThanOrEqual(1);
    const step_ids = ports.state.tasks[0].runs.slice(state.tasks[0].runs.length).map((run) => run.stepId!);
    started.push(...step_ids);
    if (ports.state === state) break;
  }
  return started;
}

const status_of = (ports: FakePorts) => ports.state.tasks[0].plan!.map((s) => `${s.id}:${s.status}`);

describe("advancing orchestration", () => {
  it("starts independent steps one per pass without waiting for either to end", async () => {
    const ports = fake_ports([planned([step("A", ["a"]), step("B", ["b"])])]);
    expect(await settle(ports)).toEqual(["A", "B"]);
    expect(status_of(ports)).toEqual(["A:running", "B:running"]);
  });

  it.each<[string, PlanStep["failurePolicy"], string[], string | undefined]>([
    ["a continuing failure lets the dependant start", "continue", ["A", "C"], "running"],
    ["a halting failure stops the orchestration", "halt", ["A"], "stopped"],
  ])("%s", async (_name, policy, started, orchestration) => {
    const ports = fake_ports([planned([step("A", ["a"], { failurePolicy: policy }), step("C", ["c"], { dependsOn: ["A"] })])]);
    expect(await settle(ports)).toEqual(["A"]);
    finish(ports, "A", "failed");
    const later = await settle(ports);
    expect(["A", ...later]).toEqual(started);
    expect(ports.state.tasks[0].orchestration).toBe(orchestration);
  });

  it("waits for review before completing, and completes once every step is confirmed", async () => {
    const ports = fake_ports([planned([step("A", ["a"])])]);
    await settle(ports);
    finish(ports, "A", "completed");
    await settle(ports);
    expect([status_of(ports), ports.state.tasks[0].orchestration]).toEqual([["A:review"], "running"]);
    ports.state = { ...ports.state, tasks: [{ ...ports.state.tasks[0], plan: [{ ...ports.state.tasks[0].plan![0], status: "done", output: "ok" }] }] };
    await settle(ports);
    expect(ports.state.tasks[0].orchestration).toBe("completed");
  });

  it("holds a step whose members would exceed the parallel limit until others end", async () => {
    const other = team_task("o", { runs: [running_run("r0", ["x"])] });
    const ports = fake_ports([planned([step("A", ["a", "b"])]), other], { maxParallel: 2 });
    expect(await settle(ports)).toEqual([]);
    ports.state = apply_runtime_event(ports.state, {
      id: "end", taskId: "o", runId: "r0", memberId: "x", timestamp: "2026-01-01T00:00:00.000Z", kind: "completed", text: "",
    });
    expect(await settle(ports)).toEqual(["A"]);
  });

  it("waits while a start, a reverting update or a save is pending", async () => {
    const ports = fake_ports([planned([step("A", ["a"])])]);
    ports.controls.starting = true;
    await advance_orchestration(ports);
    ports.controls.starting = false;
    ports.saved = () => false;
    await advance_orchestration(ports);
    expect(starts(ports)).toEqual([]);
  });

  it("stops the orchestration when a step cannot start", async () => {
    const ports = fake_ports([planned([step("A", ["a"])], { directory: "", workingDirectories: [] })], { defaultDirectory: "" });
    ports.managed_directory = () => Promise.reject("no room");
    await advance_orchestration(ports);
    expect([ports.notices, ports.state.tasks[0].orchestration]).toEqual([["no room"], "stopped"]);
  });
});

describe("plan steps", () => {
  it("a member on a generic runtime holds no step back", () => {
    const generic = running_run("r0", ["a"], { runtime: { id: "g", name: "g", executable: "g", adapter: "generic", enabled: true, args: [], defaultModel: "" } });
    expect(ready_plan_steps(planned([step("A", ["a"])], { runs: [generic] })).map((s) => s.id)).toEqual(["A"]);
    expect(ready_plan_steps(planned([step("A", ["a"])], { runs: [running_run("r0", ["a"])] }))).toEqual([]);
  });

  it.each([
    ["en", "Step B\n\nDo B\n\nExpected output: B done\n\nPrevious step results: Step A: first\nStep C: "],
    ["zh", "Step B\n\nDo B\n\n预期输出：B done\n\n前置步骤结果：Step A: first\nStep C: "],
  ] as const)("the step prompt in %s", (language, prompt) => {
    const task = planned([step("A", [], { output: "first" }), step("B", ["b"], { dependsOn: ["C", "A"] }), step("C", [])]);
    expect(build_step_prompt(task, task.plan![1], language)).toBe(prompt);
  });

  it("starting a plan refuses a step naming a removed member, an empty plan and a step wider than the limit", async () => {
    for (const [plan, message] of [
      [[step("A", ["gone"])], "Step A: Select a valid member"],
      [[], "Add execution steps first"],
      [[step("A", ["a", "b", "c"])], "The step has more members than the parallel limit"],
    ] as const) {
      const ports = fake_ports([planned([...plan], { orchestration: undefined })], { maxParallel: 2 });
      await expect(toggle_orchestration(ports, "t", true)).rejects.toThrow(message);
      expect(ports.state.tasks[0].orchestration).toBeUndefined();
    }
  });

  it("stopping a plan cancels its running runs and reports stop failures together", async () => {
    const ports = fake_ports([planned([step("A", ["a"])], { runs: [running_run("r1", ["a"]), running_run("r2", ["b"])] })]);
    ports.stop_run = (run_id) => Promise.reject(`no ${run_id}`);
    await expect(toggle_orchestration(ports, "t", false)).rejects.toThrow("no r1；no r2");
    expect([ports.state.tasks[0].orchestration, [...ports.controls.canceled]]).toEqual(["stopped", ["r1", "r2"]]);
  });
});
