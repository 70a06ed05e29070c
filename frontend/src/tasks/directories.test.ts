// @vitest-environment node
import { describe, expect, it } from "vitest";
import { goal, run_with, snapshot, task } from "../test-support/snapshots";
import {
  align_task_directories, align_workspace_directories, goal_directories, normalize_directory_list,
  resolve_task_directories, set_goal_directories, task_directories,
} from "./directories";

describe("normalize_directory_list", () => {
  it.each([
    ["mixed values", ["/a/", " /a", "//", "", 3, "/b"], ["/a", "/", "/b"]],
    ["not a list", "/a", []],
    ["blank and relative", ["  ", "rel/", "rel"], ["rel"]],
    ["order kept, repeats dropped", ["/b", "/a", "/b///"], ["/b", "/a"]],
    // A blank uncovered by removing a slash goes too, or the next load would change the list again.
    ["blank before a trailing slash", ["/a /", "! /", " / /"], ["/a", "!", "/"]],
  ])("%s", (_name, value, expected) => {
    expect(normalize_directory_list(value)).toEqual(expected);
  });

  it("puts a task's primary directory first", () => {
    expect(task_directories(task("t", { directory: "/p/", workingDirectories: ["/x", "/p"] }))).toEqual(["/p", "/x"]);
  });
});

describe("which directories a task resolves to", () => {
  const cases: [string, () => { workspace: ReturnType<typeof snapshot>; subject: ReturnType<typeof task> }, string[]][] = [
    ["the goal's own list", () => {
      const subject = task("t", { goalId: "g", directory: "/own" });
      return { workspace: snapshot([subject], { goals: [goal("g", ["/goal/"])] }), subject };
    }, ["/goal"]],
    ["a goal without a list takes its ordinary tasks' directories, not its assistant's", () => {
      const subject = task("t", { goalId: "g" });
      const tasks = [subject, task("a", { goalId: "g", kind: "goal_assistant", directory: "/assistant" }),
        task("o", { goalId: "g", directory: "/one", workingDirectories: ["/one", "/two"] })];
      return { workspace: snapshot(tasks, { goals: [goal("g")] }), subject };
    }, ["/one", "/two"]],
    ["the task's own directories without a goal", () => {
      const subject = task("t", { directory: "/own" });
      return { workspace: snapshot([subject]), subject };
    }, ["/own"]],
    ["a subtask inherits its parent's goal", () => {
      const subject = task("t", { parentTaskId: "p" });
      const tasks = [subject, task("p", { goalId: "g", directory: "/parent" })];
      return { workspace: snapshot(tasks, { goals: [goal("g", ["/pg"])] }), subject };
    }, ["/pg"]],
    ["a subtask of a task without goal takes the parent's directories", () => {
      const subject = task("t", { parentTaskId: "p" });
      return { workspace: snapshot([subject, task("p", { directory: "/parent" })]), subject };
    }, ["/parent"]],
    ["the default directory last", () => {
      const subject = task("t", { parentTaskId: "t" });
      const workspace = snapshot([subject]);
      return { workspace: { ...workspace, settings: { ...workspace.settings, defaultDirectory: "/default/" } }, subject };
    }, ["/default"]],
  ];
  it.each(cases)("%s", (_name, make, expected) => {
    const { workspace, subject } = make();
    expect(resolve_task_directories(workspace, subject)).toEqual(expected);
  });

  it("prefers all goal tasks when only assistant tasks exist", () => {
    const workspace = snapshot([task("a", { goalId: "g", kind: "goal_assistant", directory: "/assistant" })], { goals: [goal("g")] });
    expect(goal_directories(workspace, workspace.goals[0])).toEqual(["/assistant"]);
  });
});

describe("aligning a task", () => {
  const workspace = snapshot([], { goals: [goal("g", ["/goal", "/extra"])] });

  it("moves the task, remembering its former primary directory once", () => {
    const moved = align_task_directories(workspace, task("t", { goalId: "g", directory: "/old" }));
    expect(moved).toMatchObject({ directory: "/goal", workingDirectories: ["/goal", "/extra"], legacyArtifactDirectory: "/old" });
    const again = align_task_directories(snapshot([], { goals: [goal("g", ["/next"])] }), moved);
    expect(again.legacyArtifactDirectory).toBe("/old");
  });

  it.each([
    ["already aligned", task("t", { goalId: "g", directory: "/goal", workingDirectories: ["/goal", "/extra"] })],
    ["a member running", task("t", { goalId: "g", directory: "/old", runs: [run_with("r", ["running"])] })],
    ["an orchestration running", task("t", { goalId: "g", directory: "/old", orchestration: "running" })],
    ["nothing to resolve", task("t")],
  ])("leaves it as it is when %s", (_name, subject) => {
    expect(align_task_directories(workspace, subject)).toBe(subject);
  });
});

describe("goal directory lists", () => {
  const workspace = snapshot([task("t", { goalId: "g", directory: "/old" }), task("d", { goalId: "g", demo: true })], {
    goals: [goal("g", ["/goal"])],
  });

  it("sets the goal's list and moves its tasks, never the demo", () => {
    const next = set_goal_directories(workspace, "g", ["/new/", "/second"]);
    expect(next.goals[0].workingDirectories).toEqual(["/new", "/second"]);
    expect(next.goals[0].updatedAt).not.toBe(workspace.goals[0].updatedAt);
    expect(next.tasks[0]).toMatchObject({ directory: "/new", legacyArtifactDirectory: "/old" });
    expect(next.tasks[1]).toBe(workspace.tasks[1]);
  });

  it.each([
    ["a missing goal", "x", ["/a"], "Goal does not exist"],
    ["an empty list", "g", [" "], "Keep one primary working directory for this goal."],
    ["a relative path", "g", ["/a", "b"], "Enter a full absolute directory path."],
    ["a drive-letter path", "g", ["C:\\work"], "Enter a full absolute directory path."],
  ])("refuses %s", (_name, goal_id, list, message) => {
    expect(() => set_goal_directories(workspace, goal_id, list)).toThrow(message);
  });

  it("returns the very snapshot when nothing changes", () => {
    const aligned = align_workspace_directories(workspace);
    expect(set_goal_directories(aligned, "g", ["/goal"])).toBe(aligned);
  });

  it("gives a goal without a list the one its tasks use, without touching its time", () => {
    const loose = snapshot([task("t", { goalId: "g", directory: "/from-task" })], { goals: [goal("g")] });
    const aligned = align_workspace_directories(loose);
    expect(aligned.goals[0].workingDirectories).toEqual(["/from-task"]);
    expect(aligned.goals[0].updatedAt).toBe(loose.goals[0].updatedAt);
    expect(align_workspace_directories(aligned)).toBe(aligned);
  });
});
