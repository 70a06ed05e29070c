// @vitest-environment node
import { describe, expect, it } from "vitest";
import { deep_freeze, type TaskRecord, type WorkspaceSnapshot } from "../state";
import { goal, run_with, snapshot, task } from "../test-support/snapshots";
import { change_task_goal } from "./goal_change";
import { set_task_dependencies } from "./dependencies";
import { delete_task } from "./delete_task";
import { task_delete_blockers, task_edit_lock } from "./acceptance";
import { update_task, type TaskEditInput } from "./update_task";

const edit = (subject: TaskRecord, extra: Partial<TaskEditInput> = {}): TaskEditInput => ({
  title: subject.title, acceptance: subject.acceptance ?? "", directory: subject.directory, goalId: subject.goalId,
  dependencies: subject.dependencies ?? [], ...extra,
});

const staged_goal = deep_freeze({ ...goal("g", ["/g"]), deadline: "2026-06-30", plan: [{ id: "s1", title: "S", description: "", status: "planned" as const }] });

describe("update_task refuses, in check order", () => {
  const workspace = snapshot([
    task("t", { goalId: "g", directory: "/g", workingDirectories: ["/g"] }),
    task("sub", { parentTaskId: "t", goalId: "g" }),
    task("orphan", { parentTaskId: "gone" }),
    task("busy", { runs: [run_with("r", ["running"])] }),
    task("late", { deadline: "2026-05-01" }),
    task("early", { deadline: "2026-01-01", dependencies: ["t"] }),
  ], { goals: [staged_goal, goal("h")] });
  const t = workspace.tasks[0];

  it.each<[string, string, Partial<TaskEditInput>, string]>([
    ["a missing task", "x", {}, "Task does not exist or was deleted"],
    ["a busy task, even with a blank title", "busy", { title: " " }, "Stop the run and orchestration before editing or deleting."],
    ["a blank title before a bad priority", "t", { title: " ", priority: "urgent" as never }, "Enter a task name"],
    ["a bad priority before a missing goal", "t", { priority: "urgent" as never, goalId: "nope" }, "Invalid task priority"],
    ["a missing goal", "t", { goalId: "nope" }, "Goal does not exist"],
    ["a subtask whose parent is gone", "orphan", { goalId: undefined }, "Parent task does not exist. Resolve task ownership first."],
    ["a subtask given another goal", "sub", { goalId: "h" }, "Subtasks inherit their parent’s goal. Edit the parent task instead."],
    ["a stage of no goal", "t", { goalId: undefined, stageId: "s1" }, "The plan stage does not belong to this goal. Select another stage."],
    ["a stage of another goal", "t", { stageId: "other" }, "The plan stage does not belong to this goal. Select another stage."],
    ["a date that does not exist", "t", { deadline: "2024-02-30" }, "Invalid task deadline"],
    ["a date without its zeros", "t", { deadline: "2024-2-3" }, "Invalid task deadline"],
    ["a deadline after the goal's", "t", { deadline: "2026-07-01" }, "The task deadline is later than the goal deadline. Adjust the plan or revise the goal first."],
    ["a cycle among dependencies", "t", { dependencies: ["early"] }, "Task dependencies cannot form a cycle"],
    ["a dependency due later", "t", { deadline: "2026-04-01", dependencies: ["late"] }, "The deadline precedes a dependency. Adjust the schedule."],
    ["a dependent due earlier", "t", { deadline: "2026-02-01" }, "The deadline is later than a dependent task. Adjust the schedule."],
  ])("%s", (_name, id, extra, message) => {
    const subject = workspace.tasks.find((candidate) => candidate.id === id) ?? t;
    expect(() => update_task(workspace, id, edit(subject, extra))).toThrow(message);
  });

  it("accepts a leap day and keeps a stored deadline when none is given", () => {
    const next = update_task(workspace, "t", edit(t, { deadline: "2024-02-29" }));
    expect(next.tasks[0].deadline).toBe("2024-02-29");
    expect(update_task(next, "t", edit(next.tasks[0])).tasks[0].deadline).toBe("2024-02-29");
  });

  it("returns the very snapshot for an edit that changes nothing", () => {
    expect(update_task(workspace, "t", edit(t))).toBe(workspace);
  });
});

describe("update_task changes", () => {
  it("raises the requirements of a done task on an acceptance change and sends it back to review", () => {
    const done = task("t", {
      businessStatus: "done", acceptance: "old", requirementsVersion: 2,
      results: [{ id: "r", summary: "s", evidence: "e", createdAt: "", verdict: "accepted", requirementsVersion: 2 }],
    });
    const next = update_task(snapshot([done]), "t", edit(done, { acceptance: " new " })).tasks[0];
    expect(next).toMatchObject({ acceptance: "new", requirementsVersion: 3, businessStatus: "review" });
    expect(update_task(snapshot([done]), "t", edit(done, { acceptance: " old " })).tasks[0]).toBe(done);
  });

  it("keeps additional directories only while the primary stays, remembering the primary it leaves", () => {
    const subject = task("t", { directory: "/a", workingDirectories: ["/a", "/b"] });
    expect(update_task(snapshot([subject]), "t", edit(subject, { directory: " /a " })).tasks[0]).toBe(subject);
    expect(update_task(snapshot([subject]), "t", edit(subject, { directory: "/c" })).tasks[0])
      .toMatchObject({ directory: "/c", workingDirectories: ["/c"], legacyArtifactDirectory: "/a" });
  });
});

describe("goal changes", () => {
  const workspace = snapshot([
    task("p", { goalId: "g", stageId: "s1", directory: "/g", workingDirectories: ["/g"] }),
    task("c", { parentTaskId: "p", goalId: "g", stageId: "s1", directory: "/g", workingDirectories: ["/g"] }),
    task("gc", { parentTaskId: "c", goalId: "g", directory: "/g", workingDirectories: ["/g"] }),
    task("other"),
  ], { goals: [goal("g", ["/g"]), goal("h", ["/h"])] });

  it("moves a parent with all its descendants, clearing stages and following the new goal's directories", () => {
    const next = change_task_goal(workspace, "p", "h");
    expect(next.tasks.slice(0, 3).map((t) => [t.goalId, t.stageId, t.directory, t.legacyArtifactDirectory]))
      .toEqual([["h", undefined, "/h", "/g"], ["h", undefined, "/h", "/g"], ["h", undefined, "/h", "/g"]]);
    expect(next.tasks[3]).toBe(workspace.tasks[3]);
  });

  it.each<[string, WorkspaceSnapshot, string, string | undefined, string]>([
    ["a subtask directly", workspace, "c", "h", "Subtasks inherit their parent’s goal. Edit the parent task instead."],
    ["a missing task", workspace, "x", "h", "Task does not exist"],
    ["to a missing goal", workspace, "p", "x", "Goal does not exist"],
    ["while a grandchild runs", snapshot([workspace.tasks[0], workspace.tasks[1], { ...workspace.tasks[2], runs: [run_with("r", ["running"])] }], { goals: workspace.goals }),
      "p", "h", "Wait for this task and its subtasks to finish running and stop orchestration before changing the goal."],
  ])("refuses moving %s", (_name, state, id, goal_id, message) => {
    expect(() => change_task_goal(state, id, goal_id)).toThrow(message);
  });
});

describe("dependencies", () => {
  const workspace = snapshot([task("a"), task("b"), task("c"), task("demo", { demo: true })]);

  it("accepts a diamond and drops repeats", () => {
    let next = set_task_dependencies(workspace, "a", ["b", "c", "b"]);
    next = set_task_dependencies(next, "b", ["c"]);
    expect(next.tasks.map((t) => t.dependencies ?? [])).toEqual([["b", "c"], ["c"], [], []]);
    expect(set_task_dependencies(next, "a", ["b", "c"])).toBe(next);
  });

  it.each([
    ["a cycle", ["b"], "Task dependencies cannot form a cycle"],
    ["itself", ["a"], "Dependencies contain an invalid task"],
    ["the demo", ["demo"], "Dependencies contain an invalid task"],
    ["a missing task", ["zz"], "Dependencies contain an invalid task"],
  ])("refuses %s", (_name, ids, message) => {
    const b_on_a = set_task_dependencies(workspace, "b", ["a"]);
    expect(() => set_task_dependencies(b_on_a, "a", ids)).toThrow(message);
  });
});

describe("deleting", () => {
  const workspace = snapshot([
    task("assistant", { kind: "goal_assistant" }), task("t"), task("child", { parentTaskId: "t" }),
    task("needs", { dependencies: ["x"] }), task("x"), task("busy", { orchestration: "running" }),
  ], { activeTaskId: "x" });

  it.each([
    ["a missing task", "nope", "Task does not exist or was deleted"],
    ["a busy task", "busy", "Stop the run and orchestration before editing or deleting."],
    ["a task with subtasks", "t", "Resolve subtasks first: child"],
    ["a task others depend on", "x", "These tasks still depend on this task. Adjust their dependencies first: needs"],
  ])("refuses %s", (_name, id, message) => {
    expect(() => delete_task(workspace, id)).toThrow(message);
  });

  it("moves the selection to the first remaining task that is no assistant", () => {
    const free = delete_task(workspace, "needs");
    const next = delete_task(free, "x");
    expect(next.tasks.map((t) => t.id)).toEqual(["assistant", "t", "child", "busy"]);
    expect(next.activeTaskId).toBe("t");
  });

  it("lists the blockers and the lock", () => {
    expect(task_delete_blockers(workspace, "t").children.map((t) => t.id)).toEqual(["child"]);
    expect(task_edit_lock(workspace.tasks[5])?.en).toBe("Stop the run and orchestration before editing or deleting.");
    expect(task_edit_lock(workspace.tasks[1])).toBeUndefined();
  });

  it("joins titles the Chinese way in Chinese", () => {
    try {
      delete_task(snapshot([task("p"), task("a", { parentTaskId: "p" }), task("b", { parentTaskId: "p" })]), "p");
    } catch (error) {
      expect((error as { texts: { zh: string } }).texts.zh).toBe("请先处理子任务：a、b");
    }
    expect.assertions(1);
  });
});
