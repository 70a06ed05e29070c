import { cleanup, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { create_goal } from "../../goals";
import type { Goal, TaskRecord } from "../../state";
import { run_with, snapshot, task } from "../../test-support/snapshots";
import { render_english } from "../../test-support/render_english";
import { DashboardPage } from "./DashboardPage";

vi.setConfig({ testTimeout: 30_000 });
afterEach(cleanup);

// Wednesday noon, local time: the week began on Monday at 00:00.
const NOW = new Date(2026, 2, 18, 12, 0, 0).getTime();
const at = (days: number, hours = 0) => new Date(NOW + days * 86_400_000 + hours * 3_600_000).toISOString();

function goal_with(title: string, status: Goal["status"], checks: readonly boolean[], updated: string): Goal {
  const made = create_goal({ title, criteria: checks.map((_, index) => `${title} ${index}`) });
  return {
    ...made, status, updatedAt: updated,
    criteria: made.criteria.map((criterion, index) => (checks[index] ? { ...criterion, status: "satisfied", evidence: "seen" } : criterion)),
  };
}

const accepted = (id: string, reviewed: string, extra: Partial<TaskRecord> = {}): TaskRecord => task(id, {
  title: id, createdAt: at(-1), businessStatus: "done",
  results: [{ id: `${id}-r`, summary: "done", evidence: "proof", createdAt: at(-1), verdict: "accepted", requirementsVersion: 0, reviewedAt: reviewed }],
  ...extra,
});

const verified = goal_with("Verified half", "active", [true, false], at(0, -1));
const bare = goal_with("No criteria", "clarifying", [], at(0, -2));
const paused = goal_with("Paused", "paused", [false], at(-3));
const achieved = goal_with("Done goal", "achieved", [true], at(-4));
const tasks = [
  accepted("accepted today", at(0, -2), { goalId: verified.id }),
  accepted("accepted yesterday", at(-1)),
  task("fresh", { title: "fresh", createdAt: at(0, -3) }),
  task("running", { title: "running", createdAt: at(-1), businessStatus: "in_progress", goalId: verified.id, runs: [run_with("r1", ["running"])] }),
  task("human", { title: "human", createdAt: at(-2), businessStatus: "blocked", executor: "human" }),
  task("last week", { title: "last week", createdAt: at(-9) }),
  task("cancelled", { title: "cancelled", createdAt: at(0, -1), businessStatus: "cancelled" }),
  task("demo", { title: "demo", createdAt: at(0), demo: true }),
  task("assistant", { title: "assistant", createdAt: at(0), kind: "goal_assistant" }),
];

const metric = (name: string) => [...[...document.querySelectorAll(".dashboard-metric")].find((card) => card.querySelector("h2")?.textContent === name)!.children]
  .map((part) => part.textContent).filter((text) => text !== "").join(" | ");

describe("the dashboard", () => {
  it("counts a small workspace: goals, this week's tasks and the recent ones", async () => {
    await render_english(
      <DashboardPage snapshot={snapshot(tasks, { goals: [bare, verified, paused, achieved] })} now={NOW} onOpenGoal={vi.fn()} onOpenGoals={vi.fn()}
        onOpenTasks={vi.fn()} onOpenTask={vi.fn()} onCreateGoal={vi.fn()} onNewTask={vi.fn()} />,
    );
    expect(metric("Active goals")).toBe("Active goals | 3 | Average criteria verification | 25% · 2 goals have completion criteria");
    expect(metric("Achieved goals")).toBe("Achieved goals | 1/4 total goals | 25% | Completion rate 25% · 3 goals are still active");
    expect(metric("Tasks completed this week")).toBe("Tasks completed this week | 2/5 | 40% done · Done today 1 · Not started 1");
    // Up to four active goals, the latest changed first, each with its criteria share.
    expect([...document.querySelectorAll(".dashboard-goal")].map((card) =>
      `${card.querySelector(".dashboard-goal-title")!.textContent} ${card.querySelector(".dashboard-goal-share")!.textContent}`))
      .toEqual(["Verified half 50%", "No criteria —", "Paused 0%"]);
    // The running task is the verified goal's most relevant one.
    expect(document.querySelector(`.dashboard-goal[data-goal-id="${verified.id}"] .dashboard-goal-task`)!.textContent).toBe("runningRunning");
    const rows = [...document.querySelectorAll(".dashboard-table tbody tr")].map((row) =>
      [...row.querySelectorAll("td")].slice(0, 4).map((cell) => cell.textContent).join(" / "));
    expect(rows).toEqual([
      "cancelled / Independent task / Not configured / Cancelled",
      "accepted today / Verified half / Not configured / Done",
      "fresh / Independent task / Not configured / To do",
      "accepted yesterday / Independent task / Not configured / Done",
      "running / Verified half / codex / Running",
      "human / Independent task / Human / Blocked",
    ]);
  });

  it("explains each figure of an empty workspace", async () => {
    await render_english(
      <DashboardPage snapshot={snapshot([task("demo", { demo: true })])} now={NOW} onOpenGoal={vi.fn()} onOpenGoals={vi.fn()}
        onOpenTasks={vi.fn()} onOpenTask={vi.fn()} onCreateGoal={vi.fn()} onNewTask={vi.fn()} />,
    );
    expect(metric("Active goals")).toBe("Active goals | 0 | — | Define goal completion criteria to measure verification");
    expect(screen.getByText("Create a goal to see the overall completion rate")).toBeTruthy();
    expect(screen.getByText("No task activity this week")).toBeTruthy();
    expect(screen.getByText("No active goals yet")).toBeTruthy();
    expect(screen.getByText("Demo tasks are excluded. Create a task to see its run status here.")).toBeTruthy();
  });
});
