// @vitest-environment node
import { describe, expect, it } from "vitest";
import { create_goal } from "../goals";
import type { Goal } from "../state";
import { snapshot, task } from "../test-support/snapshots";
import { draft_from_goal } from "./draft";
import { with_assistant } from "./records";
import { goals_differ_only_in_typing, workspace_differs_only_in_typing } from "./typed_change";

const NOW = "2025-03-01T10:00:00.000Z";
const plain: Goal = { ...create_goal({ title: "Ship" }, { now: NOW }), id: "g" };
const goal = with_assistant(plain, { taskId: "t", input: "", draft: draft_from_goal(plain), draftGoalVersion: 1, draftStateVersion: 1 });
const other: Goal = { ...create_goal({ title: "Hire" }, { now: NOW }), id: "h" };

describe("a change only in what is typed into a goal's assistant tab", () => {
  it.each<[string, readonly Goal[], boolean]>([
    ["the draft typed", [with_assistant(goal, { draft: { ...draft_from_goal(plain), title: "Ship it" } }), other], true],
    ["the composer's text typed", [with_assistant(goal, { input: "What about" }), other], true],
    ["a request sent", [with_assistant(goal, { requestPhase: "clarify" }), other], false],
    ["the draft's versions moved", [with_assistant(goal, { draftGoalVersion: 2 }), other], false],
    ["the goal renamed", [{ ...goal, title: "Ship it" }, other], false],
    ["the assistant state dropped", [plain, other], false],
    ["the goals reordered", [other, goal], false],
    ["a goal added", [goal, other, { ...other, id: "i" }], false],
  ])("%s", (_name, after, expected) => {
    expect(goals_differ_only_in_typing([goal, other], after)).toBe(expected);
  });
});

describe("a workspace change only in what is typed into its goals", () => {
  const base = snapshot([task("t")], { goals: [goal] });
  const typed = [with_assistant(goal, { input: "What about" })];
  it.each([
    ["a goal's composer text typed", { ...base, goals: typed }, true],
    ["typed while a task changed", { ...base, goals: typed, tasks: [task("t", { title: "T" })] }, false],
    ["another goal active", { ...base, activeGoalId: "g" }, false],
  ])("%s", (_name, after, expected) => {
    expect(workspace_differs_only_in_typing(base, after)).toBe(expected);
  });
});
