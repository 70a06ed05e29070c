// @vitest-environment node
// Goal definitions, context versions, proposals and checks.
import { describe, expect, it } from "vitest";
import { deep_freeze, type Goal, type GoalAssistantState, type TaskResult } from "../state";
import { task } from "../test-support/snapshots";
import { make_state_entry, revise_goal_state, update_goal_context } from "./context";
import { create_goal, criteria_from_lines, revise_goal, type CriterionInput } from "./definition";
import { check_goal_criterion, save_goal_stage, set_goal_status } from "./lifecycle";
import {
  accept_goal_change, decline_goal_change, propose_goal_change, propose_task_result, rebase_goal_change, task_result_proposed,
} from "./proposals";
import { checked, goal_with_checks, made_goal, T0, T1, T2 } from "../test-support/goals";

const id_of = (prefix: string) => new RegExp(`^${prefix}-[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$`);

describe("creating a goal", () => {
  it("with a title only: clarifying, version 1 of definition and context", () => {
    const goal = made_goal({ title: "  Learn Rust " });
    expect(goal.id).toMatch(id_of("goal"));
    expect(goal.id).toHaveLength(41);
    expect(goal).toMatchObject({ title: "Learn Rust", intent: "", expected: "", deadline: "", version: 1, status: "clarifying", createdAt: T0, updatedAt: T0 });
    expect(goal.definitions).toEqual([expect.objectContaining({ version: 1, reason: "Created goal", createdAt: T0, criteria: [] })]);
    expect(goal.currentState).toEqual({ version: 1, summary: "", entries: [], createdAt: T0, reason: "Established initial context", source: { kind: "user", label: "User provided" } });
    expect(goal.stateHistory).toEqual([goal.currentState]);
    expect(goal.stateHistory[0]).not.toBe(goal.currentState);
    expect(Object.keys(goal)).toEqual(["id", "title", "intent", "expected", "constraints", "deadline", "version", "status", "criteria",
      "definitions", "currentState", "stateHistory", "proposals", "plan", "reviews", "createdAt", "updatedAt"]);
  });

  it("stores its texts in the interface language", () => {
    const goal = create_goal({ title: "t" }, { now: T0, language: "zh" });
    expect([goal.definitions[0].reason, goal.currentState.reason, goal.currentState.source.label]).toEqual(["创建目标", "建立初始上下文", "用户提供"]);
  });

  it("drops blank criteria lines, trims the rest and is active with an expected outcome", () => {
    const goal = made_goal({ expected: " shipped ", criteria: ["A", "", "  B  ", { text: " C ", target: " 9 ", baseline: "" }, { text: " " }] });
    expect(goal.status).toBe("active");
    expect(goal.criteria.map(({ id: _id, ...rest }) => rest)).toEqual([
      { text: "A", status: "unverified", evidence: "" },
      { text: "B", status: "unverified", evidence: "" },
      { text: "C", baseline: "", target: "9", status: "unverified", evidence: "" },
    ]);
    goal.criteria.forEach((criterion) => expect(criterion.id).toMatch(id_of("criterion")));
  });
});

describe("revising a goal", () => {
  const base = goal_with_checks([["satisfied", "log A"], ["unsatisfied", "log B"]]);
  const [a, b] = base.criteria;
  const revise = (expected: string, criteria: readonly CriterionInput[], goal: Goal = base) =>
    revise_goal(goal, { title: "Ship it", expected, criteria, reason: " scope " }, { now: T2 });

  it.each<[string, string, boolean]>([
    ["the same expected outcome keeps every check", "Shipped", false],
    ["a new expected outcome resets the kept criteria", "Shipped twice", true],
  ])("%s", (_name, expected, reset) => {
    const revised = revise(expected, [b, "C0", "new"]);
    expect(revised.version).toBe(2);
    expect(revised.criteria.map((criterion) => [criterion.id === b.id || criterion.id === a.id ? criterion.id : "new", criterion.status, criterion.evidence, criterion.checkedAt]))
      .toEqual(reset
        ? [[b.id, "unverified", "", undefined], [a.id, "unverified", "", undefined], ["new", "unverified", "", undefined]]
        : [[b.id, "unsatisfied", "log B", T1], [a.id, "satisfied", "log A", T1], ["new", "unverified", "", undefined]]);
    // The previous version's entry shows the checks as they stood before.
    expect(revised.definitions.map((definition) => [definition.version, definition.reason])).toEqual([[1, "Created goal"], [2, "scope"]]);
    expect(revised.definitions[0].criteria.map((criterion) => criterion.status)).toEqual(["satisfied", "unsatisfied"]);
    expect(revised.definitions[1].createdAt).toBe(T2);
  });

  it("reuses one criterion once: a second identical line is a new one", () => {
    const revised = revise("Shipped", ["C0", "C0"]);
    expect(revised.criteria.map((criterion) => [criterion.id === a.id, criterion.status])).toEqual([[true, "satisfied"], [false, "unverified"]]);
  });

  it("takes the dialog's lines as the existing criteria they name", () => {
    const goal = deep_freeze({ ...base, criteria: [{ ...a, target: "9" }, b] });
    const revised = revise("Shipped", criteria_from_lines(goal, " C0 \n\nnew\nC1"), goal);
    expect(revised.criteria.map((criterion) => [criterion.text, criterion.target, criterion.status])).toEqual([
      ["C0", "9", "satisfied"], ["new", undefined, "unverified"], ["C1", undefined, "unsatisfied"],
    ]);
  });

  it("matches baseline, target and method too, an absent one as empty", () => {
    const goal = deep_freeze({ ...base, criteria: [{ ...a, baseline: "" }, { ...b, method: "bench" }] });
    const revised = revise("Shipped", [{ text: "C0" }, { text: "C1", method: "test" }], goal);
    expect(revised.criteria.map((criterion) => criterion.id === a.id || criterion.id === b.id)).toEqual([true, false]);
  });

  it.each<[string, readonly CriterionInput[], Goal["status"]]>([
    ["a new criterion", [a, b, "new"], "active"],
    ["no criteria left", [], "active"],
    ["only satisfied criteria", [a], "achieved"],
  ])("an achieved goal with %s becomes %s", (_name, criteria, status) => {
    const achieved = deep_freeze({ ...base, status: "achieved" as const, criteria: [a, checked(b, "satisfied", "log B")] });
    expect(revise("Shipped", criteria, achieved).status).toBe(status);
  });

  it("drops the assistant's draft and never moves updatedAt back", () => {
    const assistant: GoalAssistantState = { taskId: "t", input: "", draft: { title: "x" }, proposals: [] };
    const goal = deep_freeze({ ...base, assistant, updatedAt: "2030-01-01T00:00:00.000Z" });
    const revised = revise("Shipped", ["C0"], goal);
    expect(revised.assistant).toEqual({ taskId: "t", input: "", proposals: [], draftGoalVersion: 1, draftStateVersion: 1 });
    expect(revised.updatedAt).toBe("2030-01-01T00:00:00.000Z");
    expect(revised.definitions[1].createdAt).toBe("2030-01-01T00:00:00.000Z");
  });
});

describe("criteria checks and status", () => {
  it("an achieved goal becomes active when a check leaves a criterion unsatisfied", () => {
    const achieved = goal_with_checks([["satisfied", "log"]], { status: "achieved" });
    const unsatisfied = check_goal_criterion(achieved, achieved.criteria[0].id, "unsatisfied", " regressed ", { now: T2 });
    expect(unsatisfied.status).toBe("active");
    expect(unsatisfied.criteria[0]).toMatchObject({ status: "unsatisfied", evidence: "regressed", checkedAt: T2 });
    expect(set_goal_status(goal_with_checks([["satisfied", "log"]]), "achieved").status).toBe("achieved");
  });

  it("an unknown criterion only refreshes updatedAt", () => {
    const goal = goal_with_checks([["unverified", ""]]);
    const next = check_goal_criterion(goal, "criterion-x", "unverified", "", { now: T2 });
    expect({ ...next, updatedAt: goal.updatedAt }).toEqual(goal);
    expect(next.updatedAt).toBe(T2);
  });

  it("a stage is added, then replaced in place", () => {
    const added = save_goal_stage(made_goal(), { id: "", title: " Build ", description: " d ", status: "planned" });
    const [stage] = added.plan;
    expect(stage).toEqual({ id: expect.stringMatching(id_of("stage")) as unknown, title: "Build", description: "d", status: "planned" });
    const replaced = save_goal_stage(deep_freeze(added), { ...stage, status: "done" });
    expect(replaced.plan).toEqual([{ ...stage, status: "done" }]);
  });
});

describe("context versions", () => {
  const goal = made_goal({ currentSummary: " Early " });
  const fact = deep_freeze(make_state_entry("fact", " known ", undefined, { now: T1 }));

  it("an event key is applied once", () => {
    const once = revise_goal_state(goal, { appendEntries: [fact], reason: "r", eventKey: "k" }, { now: T1 });
    expect(once.currentState).toMatchObject({ version: 2, summary: "Early", eventKey: "k", entries: [fact] });
    expect(once.stateHistory.map((state) => state.version)).toEqual([1, 2]);
    expect(revise_goal_state(deep_freeze(once), { appendEntries: [fact], reason: "r", eventKey: "k" })).toBe(once);
  });

  it("an entry with an id already present is not appended again", () => {
    const once = revise_goal_state(goal, { entries: [fact], appendEntries: [fact], reason: "r" });
    expect(once.currentState.entries).toEqual([fact]);
  });

  it.each<[string, { summary: string; entryText?: string }, boolean]>([
    ["editing only entries keeps the draft", { summary: "Early", entryText: "new fact" }, true],
    ["editing the summary drops the draft", { summary: "Later" }, false],
  ])("%s", (_name, fields, kept) => {
    const assistant: GoalAssistantState = { taskId: "t", input: "", draft: { title: "x" }, draftGoalVersion: 1, draftStateVersion: 1, proposals: [] };
    const next = update_goal_context(deep_freeze({ ...goal, assistant }), { ...fields, reason: "why", baseStateVersion: 1 }, { now: T2 });
    expect(next.currentState.version).toBe(2);
    expect(next.assistant?.draft !== undefined).toBe(kept);
    expect(next.assistant?.draftStateVersion).toBe(kept ? 2 : 1);
  });

  it("the context dialog revises an entry in place, keeping its id and task source", () => {
    const from_task = deep_freeze(make_state_entry("fact", "old", { kind: "task", label: "Task result: t", taskId: "t", runId: "r" }));
    const with_entry = deep_freeze(revise_goal_state(goal, { appendEntries: [from_task, fact], reason: "r" }));
    const next = update_goal_context(with_entry, {
      summary: "", reason: "measured", baseStateVersion: 2, revisedEntryId: from_task.id, entryText: " p95 ", entryKind: "metric",
      sourceKind: "task", sourceLabel: "", sourceReference: " bench/x ", metricName: " latency ", metricValue: " 12.5 ", metricDefinition: " p95 over a day ",
    }, { now: T2 });
    expect(next.currentState.summary).toBe("");
    expect(next.currentState.entries.map((entry) => entry.id)).toEqual([from_task.id, fact.id]);
    expect(next.currentState.entries[0]).toMatchObject({
      kind: "metric", text: "p95",
      source: { kind: "task", label: "User provided", reference: "bench/x", taskId: "t", runId: "r" },
      metric: { name: "latency", value: 12.5, unit: "", definition: "p95 over a day", observedAt: T2 },
    });
  });
});

describe("change proposals", () => {
  const goal = made_goal();
  const fact = deep_freeze(make_state_entry("fact", "known"));
  const proposed = deep_freeze(propose_goal_change(goal, { title: " Add ", entries: [fact], source: fact.source, eventKey: "k" }, { now: T1 }));
  const [proposal] = proposed.proposals;

  it("accepting applies the entries once, and a second accept does nothing", () => {
    expect(proposal).toMatchObject({ id: expect.stringMatching(id_of("proposal")) as unknown, title: "Add", baseStateVersion: 1, status: "pending", eventKey: "k" });
    const accepted = deep_freeze(accept_goal_change(proposed, proposal.id, { now: T2 }));
    expect(accepted.currentState).toMatchObject({ version: 2, reason: "Accepted change: Add", eventKey: "k", entries: [fact] });
    expect(accepted.proposals[0]).toMatchObject({ status: "accepted", resolvedAt: T2 });
    expect(accept_goal_change(accepted, proposal.id)).toBe(accepted);
    expect(decline_goal_change(accepted, proposal.id)).toBe(accepted);
  });

  it("entries already in the context still make a new version", () => {
    const present = deep_freeze(revise_goal_state(goal, { appendEntries: [fact], reason: "r" }));
    const again = propose_goal_change(present, { title: "Same", entries: [fact], source: fact.source });
    const accepted = accept_goal_change(again, again.proposals[0].id);
    expect(accepted.currentState.entries).toEqual([fact]);
    expect(accepted.currentState).toMatchObject({ version: 3, eventKey: `proposal:${again.proposals[0].id}` });
  });

  it("a stale proposal is rebased into a pending copy with the same event key", () => {
    const moved = deep_freeze(revise_goal_state(proposed, { reason: "moved" }));
    const rebased = rebase_goal_change(moved, proposal.id, { now: T2 });
    expect(rebased.proposals.map((p) => [p.status, p.baseStateVersion, p.eventKey, p.resolvedAt])).toEqual([
      ["rejected", 1, "k", T2], ["pending", 2, "k", undefined],
    ]);
    expect(rebased.proposals[1].id).not.toBe(proposal.id);
    expect(accept_goal_change(deep_freeze(rebased), rebased.proposals[1].id).currentState.version).toBe(3);
    expect(rebase_goal_change(proposed, proposal.id)).toBe(proposed);
  });

  it("one task result is proposed once, as an artifact when accepted", () => {
    const result: TaskResult = { id: "res", summary: "Built", evidence: " ci log ", runId: "run", createdAt: T1, verdict: "accepted", requirementsVersion: 0 };
    const linked = task("t", { title: "Build" });
    const once = deep_freeze(propose_task_result(goal, linked, result));
    expect(once.proposals[0]).toMatchObject({
      title: "Built", eventKey: "task-result:res",
      source: { kind: "task", label: "Task result: Build", reference: "ci log", taskId: "t", runId: "run" },
      entries: [{ kind: "artifact", text: "Built" }],
    });
    expect(task_result_proposed(once, "res")).toBe(true);
    expect(propose_task_result(once, linked, result)).toBe(once);
    expect(propose_task_result(goal, linked, { ...result, verdict: "submitted" }).proposals[0].entries[0].kind).toBe("hypothesis");
  });
});
