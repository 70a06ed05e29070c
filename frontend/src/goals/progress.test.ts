// @vitest-environment node
// Goal progress and the dashboard figures.
import { describe, expect, it } from "vitest";
import type { Goal, TaskRecord, TaskResult } from "../state";
import { snapshot, task } from "../test-support/snapshots";
import { goal_dashboard, goal_progress, percentage, task_last_activity } from "./progress";
import { goal_with_checks, made_goal } from "../test-support/goals";

const accepted = (id: string, reviewedAt: string, extra: Partial<TaskRecord> = {}): TaskRecord => task(id, {
  businessStatus: "done",
  results: [{ id: "r", summary: "s", evidence: "log", createdAt: "2025-03-01T00:00:00.000Z", verdict: "accepted", requirementsVersion: 0, reviewedAt } satisfies TaskResult],
  ...extra,
});

describe("goal_progress", () => {
  const goal = goal_with_checks([["satisfied", "log"], ["satisfied", " "], ["unsatisfied", "bad"], ["unverified", ""]]);

  it("counts the goal's real tasks by status, and criteria only with evidence", () => {
    const tasks = [
      accepted("done", "2025-03-01T00:00:00.000Z", { goalId: goal.id }),
      task("active", { goalId: goal.id, businessStatus: "in_progress" }),
      task("blocked", { goalId: goal.id, businessStatus: "blocked" }),
      task("unaccepted", { goalId: goal.id, businessStatus: "done" }),
      task("todo", { goalId: goal.id }),
      task("cancelled", { goalId: goal.id, businessStatus: "cancelled" }),
      task("assistant", { goalId: goal.id, kind: "goal_assistant" }),
      task("demo", { goalId: goal.id, demo: true }),
      task("other", { goalId: "goal-other" }),
    ];
    const progress = goal_progress(goal, tasks);
    expect(progress.tasks.counts).toEqual({ done: 1, active: 1, blocked: 1, review: 1, pending: 1 });
    expect([progress.tasks.total, progress.tasks.percentage]).toEqual([5, 20]);
    expect(progress.tasks.items.map(({ item, status }) => [item.id, status])).toEqual([
      ["done", "done"], ["active", "active"], ["blocked", "blocked"], ["unaccepted", "review"], ["todo", "pending"],
    ]);
    expect(progress.criteria.counts).toEqual({ satisfied: 1, unsatisfied: 1, pending: 2 });
    expect(progress.criteria.percentage).toBe(25);
  });

  it("has no percentage without tasks or criteria, and rounds half up", () => {
    const progress = goal_progress(made_goal(), []);
    expect([progress.tasks.percentage, progress.criteria.percentage]).toEqual([null, null]);
    expect([percentage(1, 8), percentage(7, 40), percentage(1, 3), percentage(0, 4)]).toEqual([13, 18, 33, 0]);
  });
});

describe("goal_dashboard", () => {
  // Wednesday 5 March 2025, noon local time; the week began on Monday 3 March.
  const now = new Date(2025, 2, 5, 12).getTime();
  const local = (day: number, hour = 0) => new Date(2025, 2, day, hour).toISOString();

  it("gives the goals' figures, this week's tasks and the six recent ones", () => {
    const goals: Goal[] = [
      { ...goal_with_checks([["satisfied", "log"], ["unverified", ""]]), id: "g1", updatedAt: "2025-03-01T00:00:00.000Z" },
      { ...goal_with_checks([["satisfied", "log"]]), id: "g2", status: "paused", updatedAt: "2025-03-04T00:00:00.000Z" },
      { ...made_goal(), id: "g3", updatedAt: "2025-03-05T00:00:00.000Z" },
      { ...goal_with_checks([["satisfied", "log"]]), id: "g4", status: "achieved" },
    ];
    const tasks = [
      task("old", { createdAt: local(2, 23) }),
      task("by event", { createdAt: local(1), events: [{ id: "e", taskId: "t", runId: "r", memberId: "m", timestamp: local(3, 0), kind: "stdout", text: "" }] }),
      accepted("done today", local(5, 0), { createdAt: local(1) }),
      accepted("done monday", local(3, 9), { createdAt: local(1) }),
      task("in progress", { createdAt: local(4), businessStatus: "in_progress" }),
      task("cancelled", { createdAt: local(5, 1), businessStatus: "cancelled" }),
      task("unreadable", { createdAt: "someday" }),
      task("demo", { createdAt: local(5, 11), demo: true }),
      task("assistant", { createdAt: local(5, 11), kind: "goal_assistant" }),
    ];
    const figures = goal_dashboard(snapshot(tasks, { goals }), now);
    expect(figures.activeGoals.map((goal) => goal.id)).toEqual(["g3", "g2", "g1"]);
    expect(figures.averageCriteriaVerification).toBe(75);
    expect(figures.completionRate).toBe(25);
    expect([figures.weekTasks, figures.weekDone, figures.weeklyCompletionRate, figures.doneToday, figures.notStarted]).toEqual([4, 2, 50, 1, 1]);
    expect(figures.recentTasks.map((recent) => recent.title)).toEqual(["cancelled", "done today", "in progress", "done monday", "by event", "old"]);
    expect(task_last_activity(tasks[6])).toBe(0);
  });

  it("has no rates without goals or tasks", () => {
    const figures = goal_dashboard(snapshot([]), now);
    expect([figures.averageCriteriaVerification, figures.completionRate, figures.weeklyCompletionRate, figures.recentTasks]).toEqual([null, null, null, []]);
  });
});
