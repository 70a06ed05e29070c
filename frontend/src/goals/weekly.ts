// The weekly review: a goal may ask for a snapshot of its context at one hour
// of one weekday in a time zone of its choice. While the page runs it records
// the latest period that came due, once per period, and never one that was
// due before the schedule was switched on. No model is called.

import { assign, map_shared, type Goal, type ReviewSchedule, type WorkspaceSnapshot } from "../state";
import { GOAL_TEXTS } from "./messages";
import { goal_stamp, refuse_goal, stored_text, time_of, type GoalOptions } from "./operation";
import { append_review, review_frame } from "./reviews";
import {
  add_days, is_known_time_zone, system_time_zone, wall_clock, wall_date, weekday_of, zoned_hour_instant, type WallClock,
} from "./zoned_time";

// How often the page looks for a due review while it runs.
export const WEEKLY_TICK_MS = 30_000;

export interface ScheduleInput {
  readonly enabled: boolean;
  readonly weekday: number | string;
  readonly hour: number | string;
  readonly timeZone?: string;
}

// What the schedule dialog opens with: the stored schedule, else off on
// Mondays at 9 o'clock in the system's zone.
export function review_schedule_defaults(goal: Goal): ScheduleInput {
  return goal.reviewSchedule ?? { enabled: false, weekday: 1, hour: 9, timeZone: system_time_zone() };
}

export function validate_review_schedule(schedule: ReviewSchedule): void {
  const { weekday, hour } = schedule;
  const valid = Number.isInteger(weekday) && weekday >= 0 && weekday <= 6
    && Number.isInteger(hour) && hour >= 0 && hour <= 23
    && typeof schedule.startedAt === "string" && Number.isFinite(Date.parse(schedule.startedAt));
  if (!valid) refuse_goal(GOAL_TEXTS.schedule_invalid);
  if (!is_known_time_zone(schedule.timeZone)) refuse_goal(GOAL_TEXTS.time_zone_invalid);
}

function schedule_is_valid(schedule: ReviewSchedule): boolean {
  try {
    validate_review_schedule(schedule);
    return true;
  } catch {
    return false;
  }
}

function as_number(value: number | string): number {
  return typeof value === "number" ? value : value.trim() === "" ? Number.NaN : Number(value);
}

export function set_review_schedule(goal: Goal, input: ScheduleInput, options?: GoalOptions): Goal {
  const stored = goal.reviewSchedule;
  const schedule: ReviewSchedule = {
    enabled: input.enabled,
    weekday: as_number(input.weekday),
    hour: as_number(input.hour),
    timeZone: input.timeZone ?? "",
    // Changing the day, hour or zone of a running schedule keeps its start.
    startedAt: stored?.enabled === true ? stored.startedAt : time_of(options),
  };
  validate_review_schedule(schedule);
  return { ...goal, reviewSchedule: schedule, updatedAt: goal_stamp(goal, options) };
}

export interface DuePeriod {
  readonly periodKey: string;
  readonly scheduledFor: string;
}

const RESTING = new Set(["paused", "achieved", "ended"]);

// `clock` is now's wall clock in the schedule's zone, when the caller has it.
export function due_weekly_review(goal: Goal, now: string, clock?: WallClock): DuePeriod | undefined {
  const schedule = goal.reviewSchedule;
  if (schedule === undefined || !schedule.enabled || RESTING.has(goal.status) || !schedule_is_valid(schedule)) {
    return undefined;
  }
  const now_ms = Date.parse(now);
  const local = clock ?? wall_clock(now_ms, schedule.timeZone);
  const today = wall_date(local);
  // Back to the latest scheduled day whose hour has begun.
  let back = (weekday_of(today) - schedule.weekday + 7) % 7;
  if (back === 0 && local.hour < schedule.hour) back = 7;
  const date = add_days(today, -back);
  const periodKey = `${schedule.timeZone}:${date}:${String(schedule.hour).padStart(2, "0")}`;
  if (goal.reviews.some((review) => review.periodKey === periodKey)) return undefined;
  const scheduledFor = zoned_hour_instant(date, schedule.hour, schedule.timeZone);
  const due = Date.parse(scheduledFor);
  if (due < Date.parse(schedule.startedAt) || due > now_ms) return undefined;
  return { periodKey, scheduledFor };
}

function weekly_summary(goal: Goal, before_version: number, options?: GoalOptions): string {
  const revisions = goal.stateHistory.filter((state) => state.version > before_version).length;
  const satisfied = goal.criteria.filter((criterion) => criterion.status === "satisfied").length;
  return stored_text(GOAL_TEXTS.weekly_summary, options)
    .replace("{revisions}", String(revisions))
    .replace("{satisfied}", String(satisfied))
    .replace("{total}", String(goal.criteria.length));
}

export function record_weekly_review(goal: Goal, options?: GoalOptions, clock?: WallClock): Goal {
  const now = time_of(options);
  const due = due_weekly_review(goal, now, clock);
  if (due === undefined) return goal;
  const { id, createdAt, definition, beforeState, afterState } = review_frame(goal, { ...options, now });
  return append_review(goal, {
    id,
    createdAt,
    trigger: "weekly",
    periodKey: due.periodKey,
    scheduledFor: due.scheduledFor,
    judgement: "unknown",
    summary: weekly_summary(goal, beforeState.version, options),
    evidence: stored_text(GOAL_TEXTS.weekly_evidence, options),
    nextActions: [],
    definition,
    beforeState,
    afterState,
    needsAssessment: true,
  }, { ...options, now });
}

// The weekly tick: every goal's due review, recorded in one change; the very
// snapshot when none is due. Goals in one zone share one reading of the clock.
export function record_weekly_reviews(snapshot: WorkspaceSnapshot, options?: GoalOptions): WorkspaceSnapshot {
  const now = time_of(options);
  const instant = Date.parse(now);
  const clocks = new Map<string, WallClock>();
  const at = { ...options, now };
  const goals = map_shared(snapshot.goals, (goal) => {
    const zone = goal.reviewSchedule?.timeZone;
    let clock: WallClock | undefined;
    if (goal.reviewSchedule?.enabled === true && is_known_time_zone(zone)) {
      clock = clocks.get(zone);
      if (clock === undefined) {
        clock = wall_clock(instant, zone);
        clocks.set(zone, clock);
      }
    }
    return record_weekly_review(goal, at, clock);
  });
  return assign(snapshot, { goals });
}
