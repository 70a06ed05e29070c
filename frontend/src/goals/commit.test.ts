// @vitest-environment node
// Taking back a goal change whose save failed, and the goal's working
// directories made through the bridge.
import fc from "fast-check";
import { afterEach, describe, expect, it } from "vitest";
import { deep_freeze, type Goal, type GoalAssistantState, type JsonObject, type WorkspaceSnapshot } from "../state";
import { snapshot, task } from "../test-support/snapshots";
import { FakeNativeIpc, in_native_shell, leave_native_shell } from "../test-support/fake_ipc";
import { commit_goal_change, revert_goal_change, revert_value } from "./commit";
import { revise_goal_state } from "./context";
import { revise_goal } from "./definition";
import { set_goal_status } from "./lifecycle";
import { made_goal } from "../test-support/goals";
import type { Transform } from "../state";
import { ensure_goal_directories } from "../tasks/directories";

// A store's update over a plain variable: applies at once, then the save
// settles as `save` says.
function fake_store(start: WorkspaceSnapshot, save: () => Promise<void> = () => Promise.resolve()) {
  const store = {
    state: start,
    update: (transform: Transform): Promise<void> => {
      const next = transform(store.state);
      if (next === store.state) return Promise.resolve();
      store.state = deep_freeze(next);
      return save();
    },
  };
  return store;
}

describe("revert_value", () => {
  it.each<[string, unknown, unknown, unknown, unknown]>([
    ["untouched by the change: kept as now", 3, 1, 1, 3],
    ["still as the change wrote it: back", 2, 1, 2, 1],
    ["added by the change: removed", 2, undefined, 2, undefined],
    ["a key changed since is kept, the others go back", { a: 2, b: 9 }, { a: 1, b: 1 }, { a: 2, b: 2 }, { a: 1, b: 9 }],
    ["lists by id: in the current order, removed ones appended", [{ id: "y", v: 2 }, { id: "n", v: 1 }, { id: "c", v: 5 }], [{ id: "x", v: 0 }, { id: "y", v: 0 }], [{ id: "y", v: 2 }, { id: "n", v: 1 }], [{ id: "y", v: 0 }, { id: "c", v: 5 }, { id: "x", v: 0 }]],
    ["other lists are kept as now", [3, 4], [1], [2], [3, 4]],
  ])("%s", (_name, current, base, next, expected) => {
    expect(revert_value(deep_freeze(current), deep_freeze(base), deep_freeze(next))).toEqual(expected);
  });

  it("gives the very value when nothing goes back", () => {
    const current = deep_freeze({ a: { b: [{ id: "x" }] } });
    expect(revert_value(current, { a: { b: [{ id: "x" }] }, c: 1 }, { a: { b: [{ id: "x" }] }, c: 2 })).toBe(current);
  });
});

describe("revert_goal_change", () => {
  const goal = made_goal();

  it("drops an added goal, and the selection it made, unless a task points to it", () => {
    const base = snapshot([], { goalExplorationInput: "draft" });
    const next = snapshot([], { goals: [goal], activeGoalId: goal.id });
    expect(revert_goal_change(next, base, next)).toEqual(base);
    const pointed = snapshot([task("t", { goalId: goal.id })], { goals: [goal], activeGoalId: goal.id });
    expect(revert_goal_change(pointed, base, next).goals).toEqual([goal]);
    const edited = snapshot([], { goals: [{ ...goal, title: "Edited" }], activeGoalId: goal.id });
    expect(revert_goal_change(edited, base, next).goals.map((kept) => kept.title)).toEqual(["Edited"]);
  });

  it("after an adoption removes untouched new tasks and restores the proposals, keeping adoptions whose tasks gained content", () => {
    const proposal = (id: string, extra: JsonObject = {}): JsonObject => ({ id, title: id, status: "proposed", ...extra });
    const assistant = (proposals: JsonObject[]): GoalAssistantState => ({ taskId: "assistant", input: "", proposals });
    const with_assistant = (proposals: JsonObject[]): Goal => ({ ...goal, assistant: assistant(proposals) });
    const base = snapshot([task("other")], { goals: [with_assistant([proposal("p1"), proposal("p2"), proposal("p3")])] });
    const adopted = [proposal("p1", { status: "adopted", taskId: "t1" }), proposal("p2", { status: "adopted", taskId: "t2" }), proposal("p3")];
    const next = snapshot([task("other"), task("t1", { goalId: goal.id }), task("t2", { goalId: goal.id })], { goals: [with_assistant(adopted)] });
    const current = snapshot(
      [task("other", { title: "renamed" }), next.tasks[1], task("t2", { goalId: goal.id, messages: [{ id: "m", role: "user", text: "go", createdAt: "" }] })],
      { goals: [with_assistant(adopted)] },
    );
    const reverted = revert_goal_change(current, base, next);
    expect(reverted.tasks.map((kept) => [kept.id, kept.title])).toEqual([["other", "renamed"], ["t2", "t2"]]);
    expect(reverted.goals[0].assistant?.proposals).toEqual([proposal("p1"), proposal("p3"), adopted[1]]);
  });

  it("takes back a failed change through the store and passes the failure on", async () => {
    const failing = fake_store(snapshot([], { goals: [goal] }), () => Promise.reject(new Error("disk full")));
    await expect(commit_goal_change(failing.update, (state) => ({ ...state, goals: [set_goal_status(goal, "paused")] }))).rejects.toThrow("disk full");
    expect(failing.state.goals).toEqual([goal]);
  });

  const ops: ((goal: Goal) => Goal)[] = [
    (subject) => set_goal_status(subject, "paused"),
    (subject) => revise_goal_state(subject, { reason: "r", summary: "s" }),
    (subject) => revise_goal(subject, { title: "t", reason: "r", criteria: ["c"] }),
  ];

  it("restores what nobody touched since and keeps concurrent edits and tasks that gained content (property)", () => {
    fc.assert(fc.property(
      fc.integer({ min: 1, max: 4 }), fc.nat(), fc.nat(), fc.nat(), fc.boolean(),
      (count, changed_at, op, edited_at, task_gained) => {
        const goals = Array.from({ length: count }, (_, index) => ({ ...goal, id: `goal-${index}` }));
        const base = snapshot([], { goals });
        const target = changed_at % count;
        const next = snapshot([task("added", { goalId: goals[target].id })], {
          goals: goals.map((subject, index) => index === target ? ops[op % ops.length](subject) : subject),
        });
        const other = edited_at % count;
        const current = snapshot(
          [task("added", { goalId: goals[target].id, ...(task_gained ? { messages: [{ id: "m", role: "user", text: "x", createdAt: "" }] } : {}) })],
          { goals: next.goals.map((subject, index) => index === other && other !== target ? { ...subject, title: "Concurrent" } : subject) },
        );
        const reverted = revert_goal_change(current, base, next);
        reverted.goals.forEach((subject, index) => {
          expect(subject).toEqual(index === other && other !== target ? { ...goals[index], title: "Concurrent" } : goals[index]);
        });
        expect(reverted.tasks.map((kept) => kept.id)).toEqual(task_gained ? ["added"] : []);
        expect(revert_goal_change(reverted, next, next)).toBe(reverted);
      },
    ));
  });
});

describe("ensure_goal_directories", () => {
  afterEach(leave_native_shell);
  const goal = made_goal();

  it("asks the native side for a managed directory once, and stores it", async () => {
    const ipc = new FakeNativeIpc().answer("ensure_goal_assistant_directory", "/data/goals/g");
    const { goal_assistant_directory } = await in_native_shell(ipc, () => import("../shell/commands"));
    const store = fake_store(snapshot([], { goals: [goal] }));
    expect(await ensure_goal_directories(store.update, goal.id, goal_assistant_directory)).toEqual(["/data/goals/g"]);
    expect(store.state.goals[0].workingDirectories).toEqual(["/data/goals/g"]);
    expect(await ensure_goal_directories(store.update, goal.id, goal_assistant_directory)).toEqual(["/data/goals/g"]);
    expect(ipc.calls).toEqual([{ command: "ensure_goal_assistant_directory", args: { goalId: goal.id } }]);
  });

  it("uses the directories of the goal's tasks, and none in the browser preview", async () => {
    const with_task = fake_store(snapshot([task("t", { goalId: goal.id, directory: "/work", workingDirectories: ["/work"] })], { goals: [goal] }));
    expect(await ensure_goal_directories(with_task.update, goal.id, null)).toEqual(["/work"]);
    expect(with_task.state.goals[0].workingDirectories).toEqual(["/work"]);
    const preview = fake_store(snapshot([], { goals: [goal] }));
    expect(await ensure_goal_directories(preview.update, goal.id, null)).toEqual([]);
    expect(preview.state.goals[0]).toBe(goal);
  });

  it("passes the native failure on and fails for a goal removed meanwhile", async () => {
    const ipc = new FakeNativeIpc().reject("ensure_goal_assistant_directory", "Cannot create goal directory");
    const { goal_assistant_directory } = await in_native_shell(ipc, () => import("../shell/commands"));
    const store = fake_store(snapshot([], { goals: [goal] }));
    await expect(ensure_goal_directories(store.update, goal.id, goal_assistant_directory)).rejects.toBe("Cannot create goal directory");
    const removed = async (id: string) => {
      store.state = snapshot([]);
      return `/data/${id}`;
    };
    await expect(ensure_goal_directories(store.update, goal.id, removed)).rejects.toThrow("Goal does not exist");
  });
});
