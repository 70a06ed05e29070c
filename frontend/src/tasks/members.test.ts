// @vitest-environment node
import { describe, expect, test } from "vitest";
import type { TaskRecord, WorkspaceSettings } from "../state";
import { run_with, runtime, snapshot, task } from "../test-support/snapshots";
import { add_member_block, add_task_member, remove_task_member, set_member_effort, set_member_model, switch_member_runtime, switch_task_mode } from "./members";

const member = (id: string, runtimeId = "codex") => ({ id, name: runtimeId, role: "Execution", runtimeId, modelId: "" });
const settings = (extra: Partial<WorkspaceSettings> = {}): WorkspaceSettings => ({
  ...snapshot([]).settings,
  runtimes: [runtime("codex"), runtime("claude", { name: "Claude Code", defaultModel: "sonnet" }), runtime("off", { enabled: false })],
  maxParallel: 3,
  ...extra,
});
const solo = (extra: Partial<TaskRecord> = {}) => task("t", { members: [member("a")], ...extra });

describe("solo → team", () => {
  test.each([
    ["adds a testing member on another runtime", settings(), [["codex", "Execution"], ["claude", "Testing / Review"]]],
    ["adds nobody with a parallel limit of 1", settings({ maxParallel: 1 }), [["codex", "Execution"]]],
    ["falls back to the first runtime when it is the only one", settings({ runtimes: [runtime("codex")] }), [["codex", "Execution"], ["codex", "Testing / Review"]]],
  ])("%s", (_name, given, members) => {
    const switched = switch_task_mode(solo(), "team", given, "en");
    expect(switched.mode).toBe("team");
    expect(switched.members.map((each) => [each.runtimeId, each.role])).toEqual(members);
  });

  test("a two-member task and a switch back to solo keep their members", () => {
    const two = solo({ members: [member("a"), member("b")], mode: "team" });
    expect(switch_task_mode(two, "solo", settings(), "en")).toMatchObject({ mode: "solo", members: two.members });
  });
});

describe("adding and removing members", () => {
  test.each([
    ["below the limit", solo(), settings(), undefined],
    ["at the parallel limit", solo({ members: [member("a"), member("b")] }), settings({ maxParallel: 2 }), "Add member (up to 2)"],
    ["while a member runs", solo({ runs: [run_with("r", ["running"])] }), settings(), "Stop the run before adding a member"],
  ])("Add member %s", (_name, record, given, block) => {
    expect(add_member_block(record, given)?.en).toBe(block);
    if (block !== undefined) expect(() => add_task_member(record, given, { role: "", runtimeId: "codex" }, "en")).toThrow(block);
  });

  test("a new member takes its runtime's name and model, and the default role when none is given", () => {
    const added = add_task_member(solo(), settings(), { role: "  ", runtimeId: "claude" }, "en").members[1];
    expect([added.name, added.role, added.modelId]).toEqual(["Claude Code", "Collaborator", "sonnet"]);
    expect(() => add_task_member(solo(), settings(), { role: "x", runtimeId: "off" }, "en")).toThrow("Choose an enabled runtime");
  });

  test("the first member stays", () => {
    const two = solo({ members: [member("a"), member("b")] });
    expect(remove_task_member(two, "a")).toBe(two);
    expect(remove_task_member(two, "b").members.map((each) => each.id)).toEqual(["a"]);
  });
});

describe("a member's runtime, model and effort", () => {
  const tuned = solo({ members: [{ ...member("a"), modelId: "m1", reasoningEffort: "high" }] });

  test.each([
    ["another runtime", switch_member_runtime(tuned, "a", runtime("claude", { name: "Claude Code", defaultModel: "sonnet" })), ["claude", "Claude Code", "sonnet", undefined]],
    ["the same runtime", switch_member_runtime(tuned, "a", runtime("codex")), ["codex", "codex", "m1", "high"]],
    ["another model", set_member_model(tuned, "a", "m2"), ["codex", "codex", "m2", undefined]],
    ["the model default effort", set_member_effort(tuned, "a", undefined), ["codex", "codex", "m1", undefined]],
  ])("%s", (_name, changed, shown) => {
    const [first] = changed.members;
    expect([first.runtimeId, first.name, first.modelId, first.reasoningEffort]).toEqual(shown);
  });
});
