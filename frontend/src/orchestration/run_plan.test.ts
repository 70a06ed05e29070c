// @vitest-environment node
import { describe, expect, it } from "vitest";
import { apply_runtime_event } from "../events";
import type { PlanStep, RuntimeEventKind, TaskRecord } from "../state";
import { commands, fake_ports, running_run, team_member, team_task, type FakePorts } from "../test-support/run_ports";
import type { StartRequest } from "../shell/native_records";
import { advance_orchestration, build_step_prompt, toggle_orchestration } from "./run_plan";
import { ready_plan_steps } from "../tasks/plan";
import { confirm_plan_step, delete_plan_step, retry_plan_step } from "../tasks/plan_edits";
import { normalize_snapshot } from "../tasks/normalize";
import { settle_plan_steps } from "../tasks/settle_plan_steps";
import { remove_task_member } from "../tasks/members";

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

  it("starts no step once the plan was stopped while the pass's start waited for a save", async () => {
    const ports = fake_ports([planned([step("A", ["a"])])]);
    const held = ports.hold_save();
    const pass = advance_orchestration(ports);
    // The pass now waits for the save of the task's directories.
    await new Promise((done) => setTimeout(done, 0));
    await toggle_orchestration(ports, "t", false);
    held.resolve();
    await pass;
    expect([starts(ports), status_of(ports), ports.state.tasks[0].orchestration, ports.notices]).toEqual([[], ["A:pending"], "stopped", []]);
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

  it("starting a plan passes over a confirmed step wider than a limit lowered since", async () => {
    const ports = fake_ports([planned([step("A", ["a", "b", "c"], { status: "done" }), step("B", ["b"])], { orchestration: undefined })], { maxParallel: 2 });
    await toggle_orchestration(ports, "t", true);
    expect(ports.state.tasks[0].orchestration).toBe("running");
  });

  it("stopping a plan cancels its running runs and reports stop failures together", async () => {
    const ports = fake_ports([planned([step("A", ["a"])], { runs: [running_run("r1", ["a"]), running_run("r2", ["b"])] })]);
    ports.stop_run = (run_id) => Promise.reject(`no ${run_id}`);
    await expect(toggle_orchestration(ports, "t", false)).rejects.toThrow("no r1；no r2");
    expect([ports.state.tasks[0].orchestration, [...ports.controls.canceled]]).toEqual(["stopped", ["r1", "r2"]]);
  });
});

// Plans that once could neither advance nor end. Each row: the steps' states
// (C, where present, waits for A and B), A's failure policy, the
// orchestration, what a person does (each action followed by the passes the
// page makes), and what follows.
describe("a plan always either advances or ends", () => {
  type Action = "start plan" | "pass" | "restart" | `confirm ${string}` | `retry ${string}` | `delete ${string}` | `remove member ${string}`;
  interface Row {
    readonly case: string;
    readonly steps: string;
    readonly policy: PlanStep["failurePolicy"];
    readonly orchestration: TaskRecord["orchestration"];
    readonly actions: readonly Action[];
    readonly follows: { readonly orchestration: TaskRecord["orchestration"]; readonly refusal?: string; readonly started?: readonly string[] };
  }

  const rows: Row[] = [
    {
      case: "Start plan after Stop plan failed the two running steps", steps: "A:failed B:failed C:pending", policy: "halt", orchestration: "stopped",
      actions: ["start plan"], follows: { orchestration: "stopped", refusal: "Retry the failed steps first: Step A, Step B", started: [] },
    },
    {
      case: "Start plan after Run step's agent exited 1", steps: "A:failed B:pending C:pending", policy: "halt", orchestration: undefined,
      actions: ["start plan"], follows: { orchestration: undefined, refusal: "Retry the failed steps first: Step A", started: [] },
    },
    {
      case: "Start plan past a failure that allows the following steps", steps: "A:failed B:pending C:pending", policy: "continue", orchestration: "stopped",
      actions: ["start plan"], follows: { orchestration: "running", started: ["B"] },
    },
    {
      case: "Start plan once the failed steps are retried", steps: "A:failed B:failed C:pending", policy: "halt", orchestration: "stopped",
      actions: ["retry A", "retry B", "start plan"], follows: { orchestration: "running", started: ["A", "B"] },
    },
    {
      case: "a pass over a running plan held by a halting failure with nothing running", steps: "A:failed B:review C:pending", policy: "halt",
      orchestration: "running", actions: ["pass"], follows: { orchestration: "stopped" },
    },
    {
      case: "both steps confirmed after a restart stopped the plan", steps: "A:review B:review", policy: "halt", orchestration: "running",
      actions: ["restart", "confirm A", "confirm B"], follows: { orchestration: "completed" },
    },
    {
      case: "both steps confirmed after Stop plan", steps: "A:review B:review", policy: "halt", orchestration: "stopped",
      actions: ["confirm A", "confirm B"], follows: { orchestration: "completed" },
    },
    {
      case: "both steps confirmed while the plan runs", steps: "A:review B:review", policy: "halt", orchestration: "running",
      actions: ["confirm A", "confirm B"], follows: { orchestration: "completed" },
    },
    {
      case: "a stopped plan stored with every step confirmed, loaded", steps: "A:done B:done", policy: "halt", orchestration: "stopped",
      actions: ["restart"], follows: { orchestration: "completed" },
    },
    {
      case: "the last pending step of a stopped plan deleted", steps: "A:done B:pending", policy: "halt", orchestration: "stopped",
      actions: ["delete B"], follows: { orchestration: "completed" },
    },
    {
      case: "Start plan after the member of a confirmed step left the team", steps: "A:done B:done C:pending", policy: "halt", orchestration: "stopped",
      actions: ["remove member b", "start plan"], follows: { orchestration: "running", started: ["C"] },
    },
    {
      case: "Start plan with a pending step whose member left the team", steps: "A:done B:pending C:pending", policy: "halt", orchestration: "stopped",
      actions: ["remove member b", "start plan"], follows: { orchestration: "stopped", refusal: "Step B: Select a valid member", started: [] },
    },
    {
      case: "a plan never orchestrated, confirmed by hand", steps: "A:review B:done", policy: "halt", orchestration: undefined,
      actions: ["confirm A"], follows: { orchestration: undefined },
    },
  ];

  function plan_of(row: Row): PlanStep[] {
    return row.steps.split(" ").map((entry) => {
      const [id, status] = entry.split(":") as [string, PlanStep["status"]];
      return step(id, [id.toLowerCase()], {
        status, ...(id === "A" ? { failurePolicy: row.policy } : {}), ...(id === "C" ? { dependsOn: ["A", "B"] } : {}),
        ...(status === "review" ? { output: `${id} output` } : {}),
      });
    });
  }

  const on_task = (ports: FakePorts, edit: (task: TaskRecord) => TaskRecord) =>
    ports.update((snapshot) => ({ ...snapshot, tasks: snapshot.tasks.map((task) => (task.id === "t" ? edit(task) : task)) }));

  async function act(ports: FakePorts, action: Action): Promise<string | undefined> {
    const [verb, id] = action.split(" ");
    try {
      if (action === "start plan") await toggle_orchestration(ports, "t", true);
      else if (action === "restart") ports.state = { ...normalize_snapshot(JSON.parse(JSON.stringify(ports.state))) };
      else if (verb === "confirm") await on_task(ports, (task) => confirm_plan_step(task, id));
      else if (verb === "retry") await on_task(ports, (task) => retry_plan_step(task, id));
      else if (verb === "delete") await on_task(ports, (task) => delete_plan_step(task, id));
      else if (verb === "remove") await on_task(ports, (task) => remove_task_member(task, action.split(" ")[2]));
    } catch (error) {
      return (error as Error).message;
    }
    if (action === "restart") ports.state = { ...ports.state, tasks: ports.state.tasks.map(settle_plan_steps) };
    return undefined;
  }

  it.each(rows)("$case", async (row) => {
    const ports = fake_ports([planned(plan_of(row), row.orchestration === undefined ? { orchestration: undefined } : { orchestration: row.orchestration })]);
    const started: string[] = [];
    let refusal: string | undefined;
    for (const action of row.actions) {
      refusal = (await act(ports, action)) ?? refusal;
      started.push(...(await settle(ports)));
    }
    const task = ports.state.tasks[0];
    expect({ orchestration: task.orchestration, refusal, ...(row.follows.started ? { started } : {}) })
      .toEqual({ orchestration: row.follows.orchestration, refusal: row.follows.refusal, ...(row.follows.started ? { started: row.follows.started } : {}) });
  });
});
