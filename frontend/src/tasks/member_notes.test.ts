// @vitest-environment node
import { describe, expect, test } from "vitest";
import type { ModelEntry, RunMember, TaskMember, TaskRun } from "../state";
import { runtime, task } from "../test-support/snapshots";
import { member_notes } from "./member_notes";

const codex = runtime("codex", { name: "Codex" });
const runtimes = [
  codex,
  runtime("pinned", { name: "Pinned Codex", args: ["--model", "x"] }),
  runtime("kimi", { name: "Kimi CLI", adapter: "kimi" }),
  runtime("shell", { name: "Shell", adapter: "generic" }),
];
const models: ModelEntry[] = [
  { id: "e1", name: "GPT", modelId: "gpt-5.5", enabled: true, runtimeIds: ["codex"], providerId: "", reasoningEffort: "high" },
];
const member = (extra: Partial<TaskMember> = {}): TaskMember => ({ id: "a", name: "Codex", role: "Lead", runtimeId: "codex", modelId: "", ...extra });

function run(status: RunMember["status"], members: Partial<RunMember>[]): TaskRun {
  return {
    id: "r", createdAt: "2026-01-01T00:00:00.000Z", directory: "", workingDirectories: [], prompt: "",
    members: members.map((extra) => ({ ...member(), runtime: codex, model: "", status, ...extra })),
  };
}

const NEXT = "New configuration takes effect on the next run";
const SAME = "Controls apply to the next run";

describe("member notes", () => {
  test.each<[string, TaskRun[], TaskMember, string[]]>([
    ["nothing runs", [run("completed", [{}])], member(), []],
    ["in the running run as configured, its effort not recorded", [run("running", [{}])], member(),
      ["Current run: Codex / Runtime default model / Reasoning: Not recorded", SAME]],
    ["in the running run with its model and recorded effort", [run("running", [{ modelId: "gpt-5.5", model: "gpt-5.5", effectiveReasoningEffort: "high" }])],
      member({ modelId: "gpt-5.5" }), ["Current run: Codex / gpt-5.5 / Reasoning: High · high", SAME]],
    ["its model changed since the run started", [run("running", [{}])], member({ modelId: "gpt-5.5" }),
      ["Current run: Codex / Runtime default model / Reasoning: Not recorded", NEXT]],
    ["its own effort changed", [run("running", [{}])], member({ reasoningEffort: "low" }),
      ["Current run: Codex / Runtime default model / Reasoning: Not recorded", NEXT]],
    ["its effective effort differs from the recorded one", [run("running", [{ modelId: "gpt-5.5", model: "gpt-5.5", effectiveReasoningEffort: "low" }])],
      member({ modelId: "gpt-5.5" }), ["Current run: Codex / gpt-5.5 / Reasoning: Low · low", NEXT]],
    ["running without this member", [run("running", [{ id: "b" }])], member(),
      ["This member is not in the current run; changes apply to the next run."]],
    ["only an earlier run ran it", [run("completed", [{}]), { ...run("running", [{ id: "b" }]), id: "r2" }], member(),
      ["This member is not in the current run; changes apply to the next run."]],
    ["an effort its launch arguments override", [], member({ runtimeId: "pinned", reasoningEffort: "high" }),
      ["Launch argument --model conflicts with the selected reasoning level. Remove it or use Runtime default."]],
    ["an effort on a generic runtime", [], member({ runtimeId: "shell", reasoningEffort: "high" }),
      ["This runtime uses a generic adapter. Keep reasoning at Runtime default and configure it through CLI arguments."]],
    ["Kimi without a detected model", [], member({ runtimeId: "kimi" }),
      ["Select a detected Kimi model to set its supported reasoning effort; the default model continues to inherit the runtime configuration."]],
    ["Codex at ultra effort", [], member({ reasoningEffort: "ultra" }), ["At ultra effort, Codex may delegate subtasks automatically."]],
  ])("%s", (_name, runs, configured, expected) => {
    const record = task("t", { members: [configured], runs });
    expect(member_notes(record, configured, runtimes, models).map((note) => note.en)).toEqual(expected);
  });

  test("the current run's line reads in Chinese too", () => {
    const record = task("t", { members: [member()], runs: [run("running", [{ effectiveReasoningEffort: "medium" }])] });
    expect(member_notes(record, member(), runtimes, models).map((note) => note.zh))
      .toEqual(["当前运行：Codex / 运行时默认模型 / 推理：中 · medium", "新配置将在下一次运行时生效"]);
  });
});
