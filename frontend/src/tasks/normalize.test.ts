// @vitest-environment node
import fc from "fast-check";
import { describe, expect, it } from "vitest";
import { deep_freeze } from "../state/identity";
import { normalize_snapshot } from "./normalize";
import { goal, run_with, runtime, snapshot, task } from "../test-support/snapshots";
import type { WorkspaceSnapshot } from "../state/snapshot";

const aligned = snapshot([task("t", { directory: "/w", workingDirectories: ["/w"] })]);

describe("normalize_snapshot", () => {
  it("returns an aligned version 2 snapshot itself", () => {
    expect(normalize_snapshot(aligned)).toBe(aligned);
  });

  it("upgrades a version 1 snapshot", () => {
    const rest: Record<string, unknown> = { ...aligned };
    delete rest.goals;
    delete rest.agents;
    const settings = { ...aligned.settings, runtimes: aligned.settings.runtimes.filter((r) => r.id !== "kimi") };
    const upgraded = normalize_snapshot(deep_freeze({ ...rest, version: 1, settings }));
    expect(upgraded).toMatchObject({ version: 2, goals: [], agents: [] });
    expect(upgraded.settings.runtimes.at(-1)).toMatchObject({ id: "kimi", adapter: "kimi", enabled: false });
    expect(upgraded.tasks).toBe(aligned.tasks);
    expect(normalize_snapshot(upgraded)).toBe(upgraded);
  });

  it("stops a running orchestration even at version 2, and moves no busy task", () => {
    const busy = task("b", { goalId: "g", directory: "/old", runs: [run_with("r", ["running"])] });
    const loaded = snapshot([task("o", { orchestration: "running" }), busy], { goals: [goal("g", ["/goal"])] });
    const result = normalize_snapshot(loaded);
    expect(result.tasks[0].orchestration).toBe("stopped");
    expect(result.tasks[1]).toBe(busy);
  });

  it("lets a goal's task adopt the goal's directories", () => {
    const loaded = snapshot([task("t", { goalId: "g", directory: "/old", workingDirectories: ["/old"] })], { goals: [goal("g", ["/goal"])] });
    expect(normalize_snapshot(loaded).tasks[0]).toMatchObject({ directory: "/goal", workingDirectories: ["/goal"], legacyArtifactDirectory: "/old" });
  });

  it("converts the former TraeX runtime in settings and in the onboarding record", () => {
    const traex = runtime("traex", { adapter: "generic", args: ["exec", "{prompt}"] });
    const loaded = snapshot([], {
      settings: { ...aligned.settings, runtimes: [...aligned.settings.runtimes, traex] },
      onboarding: { version: 1, completedAt: "", outcome: "manual", managedRuntimes: [traex] },
    });
    const result = normalize_snapshot(loaded);
    expect(result.settings.runtimes.at(-1)?.adapter).toBe("codex");
    expect(result.onboarding?.managedRuntimes[0].adapter).toBe("codex");
  });

  it.each([
    ["a list", []],
    ["version 3", { ...aligned, version: 3 }],
    ["tasks not a list", { ...aligned, tasks: {} }],
    ["no settings", { ...aligned, settings: undefined }],
    ["models not a list", { ...aligned, settings: { ...aligned.settings, models: null } }],
  ])("refuses %s as incompatible", (_name, value) => {
    expect(() => normalize_snapshot(value)).toThrow("Incompatible storage file format. The original file was preserved.");
  });

  it("refuses version 2 goals or agents that are not lists", () => {
    expect(() => normalize_snapshot({ ...aligned, agents: {} })).toThrow("Invalid goal or Agent data format. The original file was preserved.");
  });

  it("gives its own result back as the same object", () => {
    const directory = fc.constantFrom("", "/a", "/a/", " /b", "/c//");
    const arbitrary_task = fc.record({
      id: fc.constantFrom("t1", "t2", "t3"),
      directory,
      workingDirectories: fc.array(directory, { maxLength: 3 }),
      goalId: fc.option(fc.constantFrom("g1", "g2"), { nil: undefined }),
      parentTaskId: fc.option(fc.constantFrom("t1", "t2"), { nil: undefined }),
      orchestration: fc.option(fc.constantFrom("running" as const, "stopped" as const), { nil: undefined }),
      running: fc.boolean(),
      demo: fc.boolean(),
    }).map(({ running, goalId, parentTaskId, orchestration, ...fields }) => task(fields.id, {
      ...fields,
      ...(goalId !== undefined ? { goalId } : {}),
      ...(parentTaskId !== undefined ? { parentTaskId } : {}),
      ...(orchestration !== undefined ? { orchestration } : {}),
      runs: running ? [run_with("r", ["running"])] : [],
    }));
    const arbitrary = fc.record({
      version: fc.constantFrom(1 as const, 2 as const),
      tasks: fc.array(arbitrary_task, { maxLength: 4 }),
      goals: fc.array(fc.constantFrom("g1", "g2").chain((id) => fc.constantFrom(goal(id), goal(id, ["/g/", "/h"]))), { maxLength: 2 }),
      kimi: fc.boolean(),
      defaultDirectory: directory,
    }).map(({ version, tasks, goals, kimi, defaultDirectory }): WorkspaceSnapshot => {
      const base = snapshot(tasks, { version, goals });
      const runtimes = kimi ? base.settings.runtimes : base.settings.runtimes.filter((r) => r.id !== "kimi");
      return deep_freeze({ ...base, settings: { ...base.settings, runtimes, defaultDirectory } });
    });
    fc.assert(fc.property(arbitrary, (loaded) => {
      const once = normalize_snapshot(loaded);
      expect(normalize_snapshot(deep_freeze(once))).toBe(once);
    }));
  }, 30000);
});
