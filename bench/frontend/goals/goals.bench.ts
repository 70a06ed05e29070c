// The goal rules on a large workspace, each against a baseline in the same run:
// - the weekly tick (`record_weekly_reviews`) over 500 goals with schedules,
//   each in a zone of its own and already reviewed for the current period (the
//   tick's state on every tick but the first), against 500 `formatToParts`
//   calls on cached formatters. Aim: at most 3x and under 5 ms.
// - the dashboard figures (`goal_dashboard` and every active goal's
//   `goal_progress`) on 1,000 goals and 2,000 tasks with 100 events each,
//   freshly made so that nothing is cached, against one pass reading every
//   task's timestamps. Aim: at most 2x (reading every task's times again for
//   each goal would be some 1,000x).
//
// Run: cd frontend && npm run bench -- goals

import { bench, describe } from "vitest";
import { create_goal, goal_dashboard, goal_progress, record_weekly_reviews } from "../../../frontend/src/goals";
import type { Goal, RuntimeEvent, TaskRecord, WorkspaceSnapshot } from "../../../frontend/src/state";
import { deep_freeze } from "../../../frontend/src/state";
import { snapshot, task } from "../../../frontend/src/test-support/snapshots";

const NOW = "2026-03-04T12:00:00.000Z";
const zones = Intl.supportedValuesOf("timeZone");

function scheduled_goal(index: number): Goal {
  return {
    ...create_goal({ title: `Goal ${index}`, criteria: ["A", "B"] }, { now: "2026-01-01T00:00:00.000Z" }),
    reviewSchedule: { enabled: true, weekday: index % 7, hour: index % 24, timeZone: zones[index % zones.length], startedAt: "2026-01-01T00:00:00.000Z" },
  };
}

const first_tick = record_weekly_reviews(snapshot([], { goals: Array.from({ length: 500 }, (_, index) => scheduled_goal(index)) }), { now: NOW });
const reviewed = deep_freeze(first_tick);
const formatters = Array.from({ length: 500 }, (_, index) => new Intl.DateTimeFormat("en-US", {
  timeZone: zones[index % zones.length], hourCycle: "h23", year: "numeric", month: "numeric", day: "numeric", hour: "numeric", minute: "numeric", second: "numeric",
}));
const instant = Date.parse(NOW);

describe("the weekly tick over 500 scheduled goals", () => {
  bench("record_weekly_reviews", () => {
    if (record_weekly_reviews(reviewed, { now: NOW }) !== reviewed) throw new Error("a review was recorded twice");
  });
  bench("500 formatToParts on cached formatters (baseline)", () => {
    for (const format of formatters) format.formatToParts(instant);
  });
});

function events(task_id: string): RuntimeEvent[] {
  return Array.from({ length: 100 }, (_, index) => ({
    id: `${task_id}-e${index}`, taskId: task_id, runId: "run", memberId: "member",
    timestamp: new Date(Date.parse("2026-03-01T00:00:00.000Z") + index * 1000).toISOString(), kind: "stdout", text: "line",
  }));
}

const goals = Array.from({ length: 1000 }, (_, index) => ({ ...create_goal({ title: `Goal ${index}`, expected: "x", criteria: ["A"] }, { now: NOW }), id: `goal-${index}` }));
const tasks: TaskRecord[] = Array.from({ length: 2000 }, (_, index) => task(`task-${index}`, {
  goalId: `goal-${index % 1000}`, businessStatus: index % 3 === 0 ? "in_progress" : "todo", events: events(`task-${index}`),
  messages: [{ id: "m", role: "user", text: "go", createdAt: "2026-03-01T00:00:00.000Z" }],
}));
const workspace: WorkspaceSnapshot = snapshot(tasks, { goals });

// Each run sees task records it has not seen, as after a load: nothing cached
// by record identity helps (the copy costs both sides the same).
const fresh = (): WorkspaceSnapshot => ({ ...workspace, tasks: workspace.tasks.map((record) => ({ ...record })) });

function parse_time(text: string | undefined): number {
  const value = text === undefined ? Number.NaN : Date.parse(text);
  return Number.isFinite(value) ? value : 0;
}

describe("the dashboard on 1,000 goals and 2,000 tasks of 100 events", () => {
  bench("goal_dashboard and every active goal's progress", () => {
    const loaded = fresh();
    const figures = goal_dashboard(loaded, Date.parse(NOW));
    for (const goal of figures.activeGoals) goal_progress(goal, loaded.tasks);
  });
  bench("one pass reading every task's timestamps (baseline)", () => {
    let latest = 0;
    for (const record of fresh().tasks) {
      latest = Math.max(latest, parse_time(record.createdAt));
      for (const message of record.messages) latest = Math.max(latest, parse_time(message.createdAt));
      for (const run of record.runs) latest = Math.max(latest, parse_time(run.createdAt));
      for (const event of record.events) latest = Math.max(latest, parse_time(event.timestamp));
    }
    if (latest === 0) throw new Error("no time read");
  });
});
