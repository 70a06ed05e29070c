// @vitest-environment node
import fc from "fast-check";
import { describe, expect, it } from "vitest";
import { deep_freeze } from "../state";
import { goal, run_with, snapshot, task } from "../test-support/snapshots";
import { align_task_directories, align_workspace_directories, normalize_directory_list, set_goal_directories } from "./directories";

const directory = fc.constantFrom("", "/", "//", "/a", "/a/", " /b", "/c//", "rel", "/b ");

describe("directory properties", () => {
  it("normalising twice changes nothing more", () => {
    fc.assert(fc.property(fc.array(fc.oneof(directory, fc.string(), fc.integer())), (value) => {
      const once = normalize_directory_list(value);
      expect(normalize_directory_list(once)).toEqual(once);
    }));
  });

  it("aligned workspaces come back as the very same objects", () => {
    const arbitrary = fc.record({
      tasks: fc.array(fc.record({
        directory,
        goalId: fc.option(fc.constantFrom("g1", "g2"), { nil: undefined }),
        running: fc.boolean(),
      }), { maxLength: 4 }),
      lists: fc.array(fc.option(fc.array(directory, { minLength: 1, maxLength: 2 }), { nil: undefined }), { minLength: 2, maxLength: 2 }),
    }).map(({ tasks, lists }) => snapshot(
      tasks.map((fields, index) => task(`t${index}`, {
        directory: fields.directory,
        ...(fields.goalId !== undefined ? { goalId: fields.goalId } : {}),
        runs: fields.running ? [run_with("r", ["running"])] : [],
      })),
      { goals: [goal("g1", lists[0]), goal("g2", lists[1])] },
    ));
    fc.assert(fc.property(arbitrary, (workspace) => {
      const aligned = deep_freeze(align_workspace_directories(workspace));
      expect(align_workspace_directories(aligned)).toBe(aligned);
      for (const subject of aligned.tasks) expect(align_task_directories(aligned, subject)).toBe(subject);
      for (const { id, workingDirectories } of aligned.goals) {
        const list = normalize_directory_list(workingDirectories);
        if (list.length > 0 && list.every((path) => path.startsWith("/"))) expect(set_goal_directories(aligned, id, list)).toBe(aligned);
      }
    }));
  });
});
