// @vitest-environment node
// Every goal operation leaves its (frozen) input as it was, whatever it is
// asked, and refuses only with a user-facing message.
import fc from "fast-check";
import { describe, expect, it } from "vitest";
import { deep_freeze, type Goal } from "../state";
import { task } from "../test-support/snapshots";
import { make_state_entry, revise_goal_state, update_goal_context } from "./context";
import { reset_assistant_draft, revise_goal, snapshot_goal_definition } from "./definition";
import { check_goal_criterion, save_goal_stage, set_goal_status } from "./lifecycle";
import { accept_goal_change, decline_goal_change, propose_goal_change, propose_task_result, rebase_goal_change } from "./proposals";
import { record_goal_review } from "./reviews";
import { made_goal } from "../test-support/goals";
import { record_weekly_review, set_review_schedule } from "./weekly";
import { Refusal } from "../text/both_texts";

type Operation = (goal: Goal, text: string, pick: number) => unknown;

const first_proposal = (goal: Goal, pick: number) => goal.proposals[pick % Math.max(goal.proposals.length, 1)]?.id ?? "proposal-x";
const first_criterion = (goal: Goal, pick: number) => goal.criteria[pick % Math.max(goal.criteria.length, 1)]?.id ?? "criterion-x";
const statuses = ["clarifying", "active", "paused", "maintenance", "achieved", "ended"] as const;
const verdicts = ["unverified", "satisfied", "unsatisfied"] as const;

const operations: Operation[] = [
  (goal, text) => revise_goal(goal, { title: text, expected: text, reason: text, criteria: [text, "A", text] }),
  (goal, text, pick) => revise_goal_state(goal, { summary: text, reason: "r", eventKey: text, baseStateVersion: goal.currentState.version - (pick % 2) }),
  (goal, text) => revise_goal_state(goal, { appendEntries: [make_state_entry("fact", `${text}!`)], reason: "r" }),
  (goal, text, pick) => update_goal_context(goal, {
    summary: text, reason: "why", baseStateVersion: goal.currentState.version, entryText: text, entryKind: pick % 2 === 0 ? "fact" : "metric",
    revisedEntryId: goal.currentState.entries[0]?.id, metricName: text, metricValue: text, metricDefinition: text,
  }),
  (goal, text) => propose_goal_change(goal, { title: text, entries: [make_state_entry("decision", "d")], source: { kind: "user", label: "u" }, eventKey: text }),
  (goal, text) => propose_task_result(goal, task("t"), { id: text, summary: `${text}.`, evidence: text, createdAt: "", verdict: "accepted", requirementsVersion: 0 }),
  (goal, _text, pick) => accept_goal_change(goal, first_proposal(goal, pick)),
  (goal, _text, pick) => rebase_goal_change(goal, first_proposal(goal, pick)),
  (goal, _text, pick) => decline_goal_change(goal, first_proposal(goal, pick)),
  (goal, text, pick) => check_goal_criterion(goal, first_criterion(goal, pick), verdicts[pick % 3], text),
  (goal, _text, pick) => set_goal_status(goal, statuses[pick % statuses.length]),
  (goal, text, pick) => save_goal_stage(goal, { id: goal.plan[0]?.id ?? "", title: text, description: text, status: pick % 2 === 0 ? "planned" : "done" }),
  (goal, text, pick) => record_goal_review(goal, { judgement: pick % 2 === 0 ? "unknown" : "on_track", summary: text, evidence: text, nextActions: [text, ""] }),
  (goal, _text, pick) => set_review_schedule(goal, { enabled: pick % 3 !== 0, weekday: pick % 8, hour: pick % 25, timeZone: pick % 5 === 0 ? "Nowhere/Else" : "Asia/Kolkata" }),
  (goal, _text, pick) => record_weekly_review(goal, { now: new Date(Date.UTC(2030, 0, 1) + pick * 3_600_000).toISOString() }),
  (goal) => snapshot_goal_definition(goal),
  (goal) => reset_assistant_draft(goal),
];

describe("goal operations on frozen inputs", () => {
  it("never change their input and refuse only with a rule's message (property)", () => {
    fc.assert(fc.property(
      fc.array(fc.tuple(fc.nat(operations.length - 1), fc.string({ maxLength: 6 }), fc.nat(100)), { maxLength: 25 }),
      (steps) => {
        let goal = made_goal({ criteria: ["A", "B"] });
        goal = deep_freeze({ ...goal, assistant: { taskId: "t", input: "", draft: { title: "d" }, proposals: [] } });
        for (const [which, text, pick] of steps) {
          const input = goal;
          const before = JSON.stringify(input);
          try {
            const result = operations[which](input, text, pick);
            if (typeof result === "object" && result !== null && "currentState" in result) goal = deep_freeze(result as Goal);
          } catch (error) {
            // A write to the frozen input would throw a TypeError here.
            expect(error).toBeInstanceOf(Refusal);
          }
          expect(JSON.stringify(input)).toBe(before);
        }
        // The invariants hold after any sequence.
        expect(goal.definitions.map((definition) => definition.version)).toEqual(Array.from({ length: goal.version }, (_, index) => index + 1));
        expect(goal.stateHistory.map((state) => state.version)).toEqual(Array.from({ length: goal.currentState.version }, (_, index) => index + 1));
        expect(goal.stateHistory[goal.stateHistory.length - 1]).toEqual(goal.currentState);
      },
    ), { numRuns: 150 });
  });
});
