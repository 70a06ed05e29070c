// @vitest-environment node
import { describe, expect, it } from "vitest";
import { commit_goal_change, create_goal } from "../goals";
import type { Transform } from "../state";
import { deep_freeze, type Goal, type WorkspaceSnapshot } from "../state";
import { snapshot, task } from "../test-support/snapshots";
import { ASSISTANT_TEXTS } from "./messages";
import { adopt_task_proposals, dismiss_task_proposal, edit_task_proposal, toggle_proposal_dependency } from "./proposal_edits";
import { stored_proposals, with_assistant, type TaskProposal } from "./records";
import { stored, refusal } from "../test-support/assistant_replies";

const base: Goal = {
  ...create_goal({ title: "Ship", deadline: "2025-06-30" }, { now: "2025-03-01T10:00:00.000Z" }),
  id: "g", workingDirectories: ["/work/ship"],
};
const confirmed = (proposals: TaskProposal[], extra: Partial<Goal> = {}) =>
  with_assistant({ ...base, ...extra }, { taskId: "t", confirmedVersion: 1, proposals, error: "Old" });
const workspace = (goal: Goal, tasks = [task("existing")]) => snapshot(tasks, { goals: [goal] });
const proposals_of = (state: WorkspaceSnapshot) => stored_proposals(state.goals[0]);

describe("editing proposals", () => {
  const state = workspace(confirmed([stored("a"), stored("b"), stored("done", { status: "adopted", taskId: "existing" })]));

  it("marks an edited suggestion and keeps its keys in order", () => {
    const edited = edit_task_proposal(state, "g", "a", "title", "Better");
    expect(JSON.stringify(proposals_of(edited)[0])).toBe(JSON.stringify(stored("a", { title: "Better", edited: true })));
    expect(edit_task_proposal(state, "g", "done", "title", "Changed")).toBe(state);
    expect(refusal(() => edit_task_proposal(state, "g", "missing", "title", "x"))).toBe(ASSISTANT_TEXTS.proposal_not_found.en);
  });

  it("adds a dependency once and removes it", () => {
    const linked = toggle_proposal_dependency(state, "g", "b", "a", true);
    expect(proposals_of(linked)[1]).toEqual(stored("b", { dependsOn: ["a"], edited: true }));
    expect(toggle_proposal_dependency(linked, "g", "b", "a", true)).toBe(linked);
    expect(proposals_of(toggle_proposal_dependency(linked, "g", "b", "a", false))[1].dependsOn).toEqual([]);
  });

  it("dismisses a suggestion nobody depends on", () => {
    const linked = workspace(confirmed([stored("a"), stored("b", { dependsOn: ["a"] })]));
    expect(refusal(() => dismiss_task_proposal(linked, "g", "a"))).toBe(ASSISTANT_TEXTS.dismiss_prerequisite.en);
    expect(proposals_of(dismiss_task_proposal(linked, "g", "b"))[1].status).toBe("dismissed");
    expect(dismiss_task_proposal(state, "g", "done")).toBe(state);
    expect(refusal(() => dismiss_task_proposal(state, "missing", "a"))).toBe(ASSISTANT_TEXTS.proposal_not_found.en);
  });
});

describe("adopting proposals", () => {
  const plan = [stored("b", { dependsOn: ["a"], deadline: "2025-05-01" }), stored("a", { deadline: "2025-04-01" })];

  it("puts the new tasks first, in proposal order, with their dependencies, and marks the proposals adopted", () => {
    const adopted = adopt_task_proposals(workspace(confirmed(plan)), "g", undefined, "en");
    const [first, second, existing] = adopted.tasks;
    expect([first.title, second.title, existing.id]).toEqual(["Do b", "Do a", "existing"]);
    expect(first).toMatchObject({
      goalId: "g", acceptance: "b accepted", delivery: "b delivered", deadline: "2025-05-01", requirementsVersion: 0,
      workingDirectories: ["/work/ship"], dependencies: [second.id],
    });
    expect(second.dependencies).toEqual([]);
    expect(proposals_of(adopted)).toEqual([
      stored("b", { dependsOn: ["a"], deadline: "2025-05-01", status: "adopted", taskId: first.id }),
      stored("a", { deadline: "2025-04-01", status: "adopted", taskId: second.id }),
    ]);
    expect(adopted.goals[0].assistant?.error).toBeUndefined();
  });

  it("links a selected proposal to the task of an adopted prerequisite", () => {
    const state = workspace(confirmed([stored("a", { status: "adopted", taskId: "existing" }), stored("b", { dependsOn: ["a"] })]));
    expect(adopt_task_proposals(state, "g", ["b"], "en").tasks[0].dependencies).toEqual(["existing"]);
  });

  it.each<[string, Goal, readonly string[] | undefined, string, WorkspaceSnapshot["tasks"]?]>([
    ["without assistant state", base, undefined, ASSISTANT_TEXTS.adopt_without_assistant.en],
    ["before the latest goal is confirmed", confirmed(plan, { version: 2 }), undefined, ASSISTANT_TEXTS.adopt_unconfirmed.en],
    ["an unknown proposal", confirmed(plan), ["c"], ASSISTANT_TEXTS.proposal_not_found.en],
    ["a proposal without its prerequisite", confirmed(plan), ["b"], ASSISTANT_TEXTS.adopt_prerequisites.en],
    ["a proposal whose adopted prerequisite's task is gone", confirmed([stored("a", { status: "adopted", taskId: "gone" }), stored("b", { dependsOn: ["a"] })]), ["b"], ASSISTANT_TEXTS.prerequisite_deleted.en],
    ["a list that fails its checks", confirmed([stored("a", { deadline: "2025-07-01" })]), undefined, ASSISTANT_TEXTS.proposal_after_goal.en],
  ])("refuses %s", (_, goal, ids, expected) => {
    expect(refusal(() => adopt_task_proposals(workspace(goal), "g", ids, "en"))).toBe(expected);
  });

  it("changes nothing for an empty selection or one without suggestions", () => {
    const state = workspace(confirmed([stored("a", { status: "dismissed" })]));
    expect(adopt_task_proposals(state, "g", [], "en")).toBe(state);
    expect(adopt_task_proposals(state, "g", ["a"], "en")).toBe(state);
    expect(adopt_task_proposals(state, "g", undefined, "en")).toBe(state);
  });

  it("takes back the untouched new tasks and the proposals' status when the save fails, keeping what was worked on since", async () => {
    let state = workspace(confirmed(plan));
    const before = state;
    let saves = 0;
    // The first save fails after the person already opened the second new task.
    const update = (transform: Transform): Promise<void> => {
      state = deep_freeze(transform(state));
      saves += 1;
      if (saves > 1) return Promise.resolve();
      const touched = state.tasks[1];
      state = deep_freeze({ ...state, tasks: [state.tasks[0], { ...touched, messages: [{ id: "m", role: "user", text: "Hi", createdAt: "" }] }, ...state.tasks.slice(2)] });
      return Promise.reject(new Error("disk full"));
    };
    await expect(commit_goal_change(update, (current) => adopt_task_proposals(current, "g", undefined, "en"))).rejects.toThrow("disk full");
    expect(state.tasks.map((kept) => kept.title)).toEqual(["Do a", "existing"]);
    expect(proposals_of(state).map((proposal) => [proposal.id, proposal.status])).toEqual([["b", "suggested"], ["a", "adopted"]]);

    state = before;
    saves = -10;
    const untouched = (transform: Transform) => {
      state = deep_freeze(transform(state));
      saves += 1;
      return saves === -9 ? Promise.reject(new Error("disk full")) : Promise.resolve();
    };
    await expect(commit_goal_change(untouched, (current) => adopt_task_proposals(current, "g", undefined, "en"))).rejects.toThrow("disk full");
    expect(state.tasks).toEqual(before.tasks);
    expect(proposals_of(state)).toEqual(plan);
  });
});
