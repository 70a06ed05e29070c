// @vitest-environment node
import { describe, expect, it } from "vitest";
import { create_goal, revise_goal_state } from "../goals";
import type { Goal } from "../state";
import { snapshot } from "../test-support/snapshots";
import { draft_from_goal } from "./draft";
import { confirm_goal_draft, draft_versions, edit_goal_draft } from "./draft_edits";
import { ASSISTANT_TEXTS } from "./messages";
import { draft_record, type GoalDraft } from "./records";
import { criterion, draft, refusal } from "../test-support/assistant_replies";

const NOW = "2025-03-01T10:00:00.000Z";
const base: Goal = { ...create_goal({ title: "Ship", currentSummary: "Alpha works" }, { now: NOW }), id: "g" };
const workspace = (goal: Goal) => snapshot([], { goals: [goal] });
const proposed: GoalDraft = draft_record(draft());

describe("the draft goal", () => {
  it("stands for the goal as it is, absent criterion fields as empty texts", () => {
    const goal = { ...base, criteria: [{ id: "c", text: "Done", status: "unverified" as const, evidence: "" }] };
    expect(draft_from_goal(goal)).toEqual({
      title: "Ship", intent: "", expected: "", constraints: "", deadline: "", currentSummary: "Alpha works",
      criteria: [{ text: "Done", baseline: "", target: "", method: "" }],
    });
  });

  it("stores each edit against the versions it was opened on, and refuses it on a changed goal", () => {
    const edited = edit_goal_draft(workspace(base), "g", { ...proposed, title: "Mine" }, { goal: 1, state: 1 }).goals[0];
    expect(edited.assistant).toMatchObject({ draft: { title: "Mine" }, draftGoalVersion: 1, draftStateVersion: 1 });
    expect(draft_versions(edited)).toEqual({ goal: 1, state: 1 });
    const moved = revise_goal_state(base, { summary: "Beta works", reason: "Tested" }, { now: NOW });
    expect(refusal(() => edit_goal_draft(workspace(moved), "g", proposed, { goal: 1, state: 1 }))).toBe(ASSISTANT_TEXTS.draft_changed_edit.en);
    expect(refusal(() => edit_goal_draft(workspace(base), "missing", proposed, { goal: 1, state: 1 }))).toBe(ASSISTANT_TEXTS.draft_changed_edit.en);
  });

  it.each<[string, () => unknown, string]>([
    ["a missing goal", () => confirm_goal_draft(workspace(base), "missing", proposed), ASSISTANT_TEXTS.goal_not_found.en],
    ["a goal changed since the draft", () => confirm_goal_draft(workspace(base), "g", proposed, { goal: 0, state: 1 }), ASSISTANT_TEXTS.draft_changed_confirm.en],
    ["a draft failing its checks", () => confirm_goal_draft(workspace(base), "g", { ...proposed, criteria: [] }), ASSISTANT_TEXTS.criteria_count.en],
    ["no draft at all", () => confirm_goal_draft(workspace(base), "g"), "Invalid goal draft."],
  ])("refuses to confirm %s", (_, run, expected) => {
    expect(refusal(run)).toBe(expected);
  });

  it("revises the goal and, when the summary changed, its context; the goal becomes active", () => {
    const confirmed = confirm_goal_draft(workspace(base), "g", { ...proposed, currentSummary: " Beta works " }, { goal: 1, state: 1 }, { now: NOW }).goals[0];
    expect(confirmed).toMatchObject({
      title: "Ship the beta", expected: "Beta in users' hands", deadline: "2025-06-30", version: 2, status: "active",
      currentState: { version: 2, summary: "Beta works", reason: "User confirmed current context" },
    });
    expect(confirmed.definitions.at(-1)?.reason).toBe("User confirmed the goal prepared by the assistant");
    expect(confirmed.criteria.map((kept) => kept.text)).toEqual([criterion().text]);
    expect(confirmed.assistant).toEqual({
      taskId: "", input: "", draft: { ...proposed, currentSummary: "Beta works" }, draftGoalVersion: 2, draftStateVersion: 2,
      confirmedVersion: 2, proposals: [],
    });
    const same_summary = confirm_goal_draft(workspace(base), "g", { ...proposed, currentSummary: "Alpha works" }, undefined, { now: NOW }).goals[0];
    expect([same_summary.version, same_summary.currentState.version]).toEqual([2, 1]);
  });

  it("leaves an unchanged draft of a goal confirmed at its version alone, or only settles the stored draft", () => {
    const once = confirm_goal_draft(workspace(base), "g", proposed, undefined, { now: NOW });
    expect(confirm_goal_draft(once, "g", proposed)).toBe(once);
    expect(confirm_goal_draft(once, "g")).toBe(once);
    const goal = once.goals[0];
    const asked = { ...once, goals: [{ ...goal, assistant: { ...goal.assistant!, requestPhase: "plan" as const, error: "Old", draft: undefined } }] };
    const settled = confirm_goal_draft(asked, "g", proposed).goals[0];
    expect(settled.version).toBe(goal.version);
    expect(settled.assistant).toEqual(goal.assistant);
  });
});
