// @vitest-environment node
// The weekly review: its schedule, the period due at a moment, and the tick
// over the workspace.
import { describe, expect, it } from "vitest";
import { deep_freeze, type Goal, type ReviewSchedule } from "../state";
import { snapshot } from "../test-support/snapshots";
import { revise_goal_state } from "./context";
import { made_goal, T0 } from "../test-support/goals";
import {
  due_weekly_review, record_weekly_review, record_weekly_reviews, review_schedule_defaults, set_review_schedule,
} from "./weekly";
import { assess_goal_review } from "./reviews";

// Monday 3 March 2025 at 09:00 in Berlin is 08:00 UTC.
const scheduled = (schedule: Partial<ReviewSchedule> = {}, extra: Partial<Goal> = {}): Goal => deep_freeze({
  ...made_goal({ expected: "Done", criteria: ["A", "B"] }),
  reviewSchedule: { enabled: true, weekday: 1, hour: 9, timeZone: "Europe/Berlin", startedAt: "2025-02-01T00:00:00.000Z", ...schedule },
  ...extra,
});

describe("due_weekly_review", () => {
  it.each<[string, Goal, string, string | null, string | null]>([
    ["the hour has begun", scheduled(), "2025-03-03T08:00:00.000Z", "Europe/Berlin:2025-03-03:09", "2025-03-03T08:00:00.000Z"],
    ["the scheduled day before its hour: last week's", scheduled(), "2025-03-03T07:59:59.999Z", "Europe/Berlin:2025-02-24:09", "2025-02-24T08:00:00.000Z"],
    ["midweek", scheduled(), "2025-03-06T12:00:00.000Z", "Europe/Berlin:2025-03-03:09", "2025-03-03T08:00:00.000Z"],
    ["Sunday at hour 0, read in the zone's date", scheduled({ weekday: 0, hour: 0 }), "2025-03-01T23:30:00.000Z", "Europe/Berlin:2025-03-02:00", "2025-03-01T23:00:00.000Z"],
    ["an hour the zone skips", scheduled({ weekday: 0, hour: 0, timeZone: "America/Sao_Paulo", startedAt: "2018-10-01T00:00:00.000Z" }),
      "2018-11-04T03:00:00.000Z", "America/Sao_Paulo:2018-11-04:00", "2018-11-04T03:00:00.000Z"],
    ["a period before the schedule started", scheduled({ startedAt: "2025-03-03T09:00:00.000Z" }), "2025-03-03T12:00:00.000Z", null, null],
    ["a paused goal", scheduled({}, { status: "paused" }), "2025-03-03T12:00:00.000Z", null, null],
    ["a schedule switched off", scheduled({ enabled: false }), "2025-03-03T12:00:00.000Z", null, null],
    ["a stored schedule that is no longer valid", scheduled({ timeZone: "Mars/Olympus" }), "2025-03-03T12:00:00.000Z", null, null],
  ])("%s", (_name, goal, now, periodKey, scheduledFor) => {
    const due = due_weekly_review(goal, now);
    expect(due ?? null).toEqual(periodKey === null ? null : { periodKey, scheduledFor });
  });
});

describe("record_weekly_review", () => {
  it("switched on Monday at 10:00: nothing that day, one review the next Monday, none again in that period", () => {
    const goal = scheduled({ startedAt: "2025-03-03T09:00:00.000Z" });
    expect(record_weekly_review(goal, { now: "2025-03-03T12:00:00.000Z" })).toBe(goal);
    const next = record_weekly_review(goal, { now: "2025-03-10T08:00:00.000Z" });
    expect(next.reviews).toHaveLength(1);
    expect(next.updatedAt).toBe("2025-03-10T08:00:00.000Z");
    const later = deep_freeze(next);
    expect(record_weekly_review(later, { now: "2025-03-12T08:00:00.000Z" })).toBe(later);
  });

  it("after three missed weeks records one review, for the latest period", () => {
    const goal = scheduled();
    const first = deep_freeze(record_weekly_review(goal, { now: "2025-03-03T08:30:00.000Z" }));
    const back = record_weekly_review(first, { now: "2025-03-26T12:00:00.000Z" });
    expect(back.reviews.map((review) => review.periodKey)).toEqual(["Europe/Berlin:2025-03-03:09", "Europe/Berlin:2025-03-24:09"]);
  });

  it("keeps the context since the last review and says what it counted", () => {
    const goal = scheduled();
    const revised = revise_goal_state(revise_goal_state(goal, { reason: "a" }), { reason: "b", summary: "now" });
    const checked = deep_freeze({ ...revised, criteria: [{ ...revised.criteria[0], status: "satisfied" as const, evidence: "log" }, revised.criteria[1]] });
    const reviewed = record_weekly_review(checked, { now: "2025-03-03T08:30:00.000Z" });
    const [review] = reviewed.reviews;
    expect(review).toMatchObject({
      trigger: "weekly", judgement: "unknown", nextActions: [], needsAssessment: true, createdAt: "2025-03-03T08:30:00.000Z",
      periodKey: "Europe/Berlin:2025-03-03:09", scheduledFor: "2025-03-03T08:00:00.000Z",
      summary: "Context snapshot recorded for this period: 2 context revisions since the last review, with 1/2 success criteria confirmed. Whether progress meets expectations still requires evidence.",
      evidence: "Compiled from goals, context, and acceptance records saved in the app; no external data was queried and no model was called.",
    });
    expect(review.id).toMatch(/^review-/);
    expect([review.beforeState.version, review.afterState.version, review.definition.reason]).toEqual([1, 3, "Goal snapshot"]);
    const next = record_weekly_review(deep_freeze(reviewed), { now: "2025-03-10T08:30:00.000Z", language: "zh" });
    expect(next.reviews[1].summary).toBe("已记录本周期的上下文快照：自上次复盘以来有 0 次上下文修订，已确认 1/2 条成功标准。进展是否符合预期仍需依据判断。");
    expect(next.reviews[1].beforeState.version).toBe(3);
  });
});

describe("assessing a weekly snapshot", () => {
  it("completes that review in place, keeping its period and moment, and the next review starts from it", () => {
    const reviewed = deep_freeze(record_weekly_review(scheduled(), { now: "2025-03-03T08:30:00.000Z" }));
    const [weekly] = reviewed.reviews;
    const assessed = assess_goal_review(reviewed, weekly.id, {
      judgement: "at_risk", summary: " Behind plan ", evidence: "Two criteria open", nextActions: ["Ship A", " "],
    }, { now: "2025-03-04T10:00:00.000Z" });
    expect(assessed.reviews).toEqual([{
      ...weekly, judgement: "at_risk", summary: "Behind plan", evidence: "Two criteria open", nextActions: ["Ship A"], needsAssessment: false,
    }]);
    expect(Object.keys(assessed.reviews[0])).toEqual(Object.keys(weekly));
    expect(assessed.updatedAt).toBe("2025-03-04T10:00:00.000Z");
    const next = record_weekly_review(deep_freeze(assessed), { now: "2025-03-10T08:30:00.000Z" });
    expect(next.reviews[1].beforeState).toEqual(weekly.afterState);
    expect(() => assess_goal_review(assessed, weekly.id, { judgement: "unknown", summary: "Again", evidence: "", nextActions: [] }))
      .toThrow("This review was already assessed or no longer exists.");
    expect(() => assess_goal_review(reviewed, weekly.id, { judgement: "on_track", summary: "Fine", evidence: "", nextActions: [] }))
      .toThrow("A progress judgement needs an expected standard and supporting evidence.");
  });
});

describe("the weekly tick over the workspace", () => {
  it("records each due goal once and returns the very snapshot when nothing is due", () => {
    const workspace = snapshot([], { goals: [scheduled(), scheduled({ timeZone: "Asia/Kolkata" }), made_goal(), scheduled({ enabled: false })] });
    const ticked = record_weekly_reviews(workspace, { now: "2025-03-03T08:30:00.000Z" });
    expect(ticked.goals.map((goal) => goal.reviews.length)).toEqual([1, 1, 0, 0]);
    expect(ticked.goals[2]).toBe(workspace.goals[2]);
    const again = deep_freeze(ticked);
    expect(record_weekly_reviews(again, { now: "2025-03-03T09:00:00.000Z" })).toBe(again);
  });
});

describe("set_review_schedule", () => {
  it("stamps the start when switched on and keeps it while it stays on", () => {
    const goal = made_goal();
    expect(review_schedule_defaults(goal)).toMatchObject({ enabled: false, weekday: 1, hour: 9 });
    const on = deep_freeze(set_review_schedule(goal, { enabled: true, weekday: "5", hour: "18", timeZone: "Asia/Kolkata" }, { now: "2025-03-03T10:00:00.000Z" }));
    expect(on.reviewSchedule).toEqual({ enabled: true, weekday: 5, hour: 18, timeZone: "Asia/Kolkata", startedAt: "2025-03-03T10:00:00.000Z" });
    expect(review_schedule_defaults(on)).toBe(on.reviewSchedule);
    const moved = deep_freeze(set_review_schedule(on, { enabled: true, weekday: 1, hour: 9, timeZone: "UTC" }, { now: "2025-03-04T10:00:00.000Z" }));
    expect(moved.reviewSchedule?.startedAt).toBe("2025-03-03T10:00:00.000Z");
    const off = deep_freeze(set_review_schedule(moved, { enabled: false, weekday: 1, hour: 9, timeZone: "UTC" }, { now: "2025-03-05T10:00:00.000Z" }));
    const again = set_review_schedule(off, { enabled: true, weekday: 1, hour: 9, timeZone: "UTC" }, { now: "2025-03-06T10:00:00.000Z" });
    expect(again.reviewSchedule?.startedAt).toBe("2025-03-06T10:00:00.000Z");
    expect(() => set_review_schedule(goal, { enabled: true, weekday: "", hour: 9, timeZone: "UTC" })).toThrow("Invalid review schedule.");
    expect(goal.updatedAt).toBe(T0);
  });
});
