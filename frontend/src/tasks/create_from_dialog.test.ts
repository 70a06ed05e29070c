// @vitest-environment node
import { describe, expect, test } from "vitest";
import { deep_freeze, type WorkspaceSnapshot } from "../state";
import { goal, runtime, snapshot, task } from "../test-support/snapshots";
import { create_task_from_dialog, type NewTaskDialogInput, type NewTaskDialogPorts } from "./create_from_dialog";

function ports(state: WorkspaceSnapshot, desktop = true) {
  const asked: string[] = [];
  const fake: NewTaskDialogPorts & { state: WorkspaceSnapshot; asked: string[] } = {
    state,
    asked,
    update(transform) {
      try {
        fake.state = deep_freeze(transform(fake.state));
        return Promise.resolve();
      } catch (error) {
        return Promise.reject(error);
      }
    },
    snapshot: () => fake.state,
    managed_directory: desktop ? (id) => (asked.push(id), Promise.resolve(`/data/${id}`)) : null,
    language: () => "en",
  };
  return fake;
}

const input = (extra: Partial<NewTaskDialogInput> = {}): NewTaskDialogInput => ({
  title: "Write it", directory: "", acceptance: "", delivery: "", deadline: "", executor: { kind: "agent" }, mode: "solo", ...extra,
});

const settings = { runtimes: [runtime("codex", { name: "Codex", defaultModel: "m1" })], defaultRuntime: "codex" };

describe("create_task_from_dialog", () => {
  test("a standalone task without a directory gets the managed directory named after its own id", async () => {
    const fake = ports(snapshot([task("old")], { settings: { ...snapshot([]).settings, ...settings } }));
    const id = await create_task_from_dialog(fake, input());
    const created = fake.state.tasks[0];
    expect(created.id).toBe(id);
    expect(fake.asked).toEqual([`task-${id}`]);
    expect(created.workingDirectories).toEqual([`/data/task-${id}`]);
    expect(fake.state.activeTaskId).toBe(id);
    expect(created.members.map((member) => [member.runtimeId, member.modelId, member.role])).toEqual([["codex", "m1", "Execution"]]);
  });

  test.each([
    ["an entered directory", input({ directory: "/work/x/" }), true, ["/work/x"], []],
    ["the browser preview", input(), false, [], []],
    ["a goal's directories", input({ goalId: "g" }), true, ["/goal"], []],
    ["a subtask takes its parent's goal", input({ parentTaskId: "p", goalId: "ignored" }), true, ["/goal"], []],
  ])("%s", async (_name, given, desktop, directories, asked) => {
    const state = snapshot([task("p", { goalId: "g", directory: "/goal", workingDirectories: ["/goal"] })], { goals: [goal("g", ["/goal"])] });
    const fake = ports(state, desktop);
    await create_task_from_dialog(fake, given);
    expect(fake.state.tasks[0].workingDirectories).toEqual(directories);
    expect(fake.asked).toEqual(asked);
  });

  test.each([
    ["a blank title", input({ title: "  " }), "Enter a task name"],
    ["a parent deleted meanwhile", input({ parentTaskId: "gone" }), "The parent task no longer exists. Create the task again."],
    ["an impossible deadline", input({ deadline: "2024-02-30" }), "Invalid task deadline"],
    ["a deadline past the goal's", input({ goalId: "g", deadline: "2031-01-01" }), "The task deadline is later than the goal deadline. Adjust the plan or revise the goal first."],
  ])("%s is refused and nothing is created", async (_name, given, message) => {
    const state = snapshot([task("a")], { goals: [{ ...goal("g", ["/goal"]), deadline: "2030-12-31" }] });
    const fake = ports(state);
    await expect(create_task_from_dialog(fake, given)).rejects.toThrow(message);
    expect(fake.state.tasks.map((each) => each.id)).toEqual(["a"]);
  });

  test("a human executor has no members; a profile gives its member; delivery and deadline are stored", async () => {
    const profile = { id: "p1", name: "Reviewer", role: "Review", instructions: "", runtimeId: "codex", modelId: "", version: 3, enabled: true };
    const state = snapshot([], { settings: { ...snapshot([]).settings, ...settings }, agents: [profile as never] });
    const fake = ports(state);
    await create_task_from_dialog(fake, input({ executor: { kind: "human" }, directory: "/w", deadline: "2024-02-29", delivery: "A report" }));
    expect(fake.state.tasks[0]).toMatchObject({ members: [], executor: "human", deadline: "2024-02-29", delivery: "A report" });
    await create_task_from_dialog(fake, input({ executor: { kind: "profile", profileId: "p1" }, directory: "/w" }));
    expect(fake.state.tasks[0].members.map((member) => [member.name, member.agentProfileVersion])).toEqual([["Reviewer", 3]]);
  });
});
