// @vitest-environment node
import { describe, expect, it } from "vitest";
import { build_demo_snapshot, build_team_task } from "./builders";
import { default_settings } from "../state/defaults";
import { normalize_snapshot } from "./normalize";
import { runtime } from "../test-support/snapshots";

describe("build_team_task", () => {
  const settings = default_settings("en");

  it.each([
    [2, ["Coordination / Implementation", "Testing"]],
    [8, ["Coordination / Implementation", "Testing", "Review"]],
    [Number.NaN, ["Coordination / Implementation"]],
  ])("staffs a team of maxParallel %s", (maxParallel, roles) => {
    const built = build_team_task({ ...settings, maxParallel }, "  Ship it ", " /w ", "team", "en");
    expect(built.members.map((member) => member.role)).toEqual(roles);
    expect(built).toMatchObject({ title: "Ship it", directory: "/w", mode: "team", messages: [], runs: [], events: [] });
  });

  it("rotates from the default runtime through the eligible ones", () => {
    const runtimes = [runtime("a"), runtime("b"), runtime("g", { adapter: "generic", args: ["{model}"] }), runtime("off", { enabled: false })];
    const built = build_team_task({ ...settings, runtimes, defaultRuntime: "b", maxParallel: 3 }, "", "", "team", "zh");
    expect(built.members.map((member) => member.runtimeId)).toEqual(["b", "a", "b"]);
    expect(built.title).toBe("新任务");
    expect(built.members[0].role).toBe("协调 / 实现");
  });

  it("uses one eligible runtime for every member, and refuses when there is none", () => {
    const only = build_team_task({ ...settings, runtimes: [runtime("solo")], maxParallel: 3 }, "x", "", "team", "en");
    expect(new Set(only.members.map((member) => member.runtimeId))).toEqual(new Set(["solo"]));
    expect(build_team_task(settings, "x", "", "solo", "en").members.map((m) => m.role)).toEqual(["Execution"]);
    expect(() => build_team_task({ ...settings, runtimes: [runtime("x", { executable: " " })] }, "x", "", "solo", "en"))
      .toThrow("Enable at least one runtime in Settings first.");
  });
});

describe("build_demo_snapshot", () => {
  it("builds the demo workspace with its run, messages and events", () => {
    const demo = build_demo_snapshot("en");
    const [task] = demo.tasks;
    expect(demo).toMatchObject({ version: 2, goals: [], agents: [], activeTaskId: task.id });
    expect(demo.settings.runtimes.map((r) => [r.id, r.enabled])).toEqual([
      ["codex", true], ["claude", true], ["traex", true], ["kimi", false], ["pi", false], ["deepseek-harness", false],
    ]);
    expect(task).toMatchObject({ demo: true, title: "Add a global command palette to the workbench", mode: "team" });
    expect(task.members.map((m) => [m.runtimeId, m.name])).toEqual([["codex", "Codex"], ["claude", "Claude Code"], ["pi", "Pi"]]);
    expect(task.runs[0].members.every((m) => m.status === "completed" && m.runtime.id === m.runtimeId)).toBe(true);
    expect(task.messages.map((m) => m.role)).toEqual(["system", "user", "assistant"]);
    expect(task.messages[2].text.split("\n")).toHaveLength(6);
    expect(task.events.map((e) => e.text)).toEqual([
      "Demo record · Coordination / Implementation · No real command executed",
      "Demo record · Testing · No real command executed",
      "Demo record · Review · No real command executed",
    ]);
    expect(normalize_snapshot(demo)).toBe(demo);
  });

  it("writes its texts in Chinese for a Chinese interface", () => {
    const demo = build_demo_snapshot("zh");
    expect(demo.tasks[0].title).toBe("为工作台添加全局命令面板");
    expect(demo.settings.runtimes[0].description).toMatch(/Codex CLI 的登录/);
  });
});
