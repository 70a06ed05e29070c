import { act, cleanup, fireEvent, screen, within } from "@testing-library/react";
import { useState } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { create_goal, record_weekly_review, update_goal_context } from "../../goals";
import type { GoalView } from "../../navigation";
import { deep_freeze, type Goal, type TaskRecord, type WorkspaceSnapshot } from "../../state";
import { snapshot, task } from "../../test-support/snapshots";
import { render_english } from "../../test-support/render_english";
import { GoalProgressWidget } from "./GoalProgressWidget";
import { GoalsPage } from "./GoalsPage";
import { relative_time } from "./relative_time";

vi.setConfig({ testTimeout: 30_000 });
afterEach(cleanup);

const NOW = Date.parse("2026-03-20T12:00:00.000Z");

describe("relative time", () => {
  it.each<[string, string | undefined, string]>([
    ["nothing", undefined, "—"],
    ["an unreadable time", "soon", "—"],
    ["59 seconds", "2026-03-20T11:59:01.000Z", "Just now"],
    ["a time ahead of the clock", "2026-03-20T12:05:00.000Z", "Just now"],
    ["one minute", "2026-03-20T11:59:00.000Z", "1 min ago"],
    ["59 minutes", "2026-03-20T11:00:30.000Z", "59 min ago"],
    ["one hour", "2026-03-20T11:00:00.000Z", "1 hr ago"],
    ["23 hours", "2026-03-19T12:30:00.000Z", "23 hr ago"],
    ["one day", "2026-03-19T12:00:00.000Z", "1 days ago"],
    ["six days", "2026-03-14T11:00:00.000Z", "6 days ago"],
  ])("of %s", (_name, time, expected) => {
    expect(relative_time(time, NOW, "en")).toBe(expected);
  });

  it("gives the month and day, two digits each, from a week on", () => {
    const week_ago = NOW - 7 * 86_400_000;
    const local = new Date(week_ago);
    const month = String(local.getMonth() + 1).padStart(2, "0");
    const day = String(local.getDate()).padStart(2, "0");
    expect(relative_time(week_ago, NOW, "en")).toBe(`${month}/${day}`);
    expect(relative_time(week_ago, NOW, "zh")).toBe(`${month}/${day}`);
  });
});

function linked(id: string, goal_id: string, extra: Partial<TaskRecord> = {}): TaskRecord {
  return task(id, { goalId: goal_id, ...extra });
}

function widget_of(goal: Goal, tasks: readonly TaskRecord[]) {
  return render_english(<GoalProgressWidget goal={goal} tasks={tasks} onOpenTasks={vi.fn()} onOpenCriterion={vi.fn()} />);
}

const figures = () => [...document.querySelectorAll(".goal-progress-figure")].map((found) => found.textContent);
const segments = (part: string) =>
  [...document.querySelectorAll(`[data-part=${part}] .goal-progress-segment`)].map((found) => `${found.getAttribute("data-status")}:${found.textContent}`);

describe("the goal progress widget", () => {
  it("shows a goal with neither tasks nor criteria as two dashes and both empty texts", async () => {
    await widget_of(create_goal({ title: "Bare" }), []);
    expect(figures()).toEqual(["—", "—"]);
    expect(screen.getByText("No linked tasks")).toBeTruthy();
    expect(screen.getByText("No completion criteria defined")).toBeTruthy();
    expect(screen.getByText("Define verification before recording an assessment")).toBeTruthy();
    expect(segments("tasks")).toEqual([]);
  });

  it("draws one segment per task status in order, only for those counted, and one numbered segment per criterion", async () => {
    const made = create_goal({ title: "G", criteria: ["A", "B", "C"] });
    const goal: Goal = {
      ...made,
      criteria: [
        { ...made.criteria[0], status: "satisfied", evidence: "Shipped" },
        // A verdict without evidence still counts as unverified.
        { ...made.criteria[1], status: "satisfied", evidence: " " },
        { ...made.criteria[2], status: "unsatisfied", evidence: "Slow" },
      ],
    };
    const tasks = [
      linked("a", goal.id, { businessStatus: "blocked" }),
      linked("b", goal.id),
      linked("c", goal.id, { businessStatus: "in_progress" }),
      linked("d", goal.id, { businessStatus: "blocked" }),
      linked("e", goal.id, { businessStatus: "cancelled" }),
      linked("f", goal.id, { demo: true }),
      linked("g", "other"),
    ];
    await widget_of(goal, tasks);
    expect(figures()).toEqual(["0/4", "1/3"]);
    // Each segment names its status and count, as its tooltip does.
    expect(segments("tasks")).toEqual(["active:Active 1", "blocked:Blocked 2", "pending:Pending 1"]);
    const blocked = document.querySelector<HTMLElement>("[data-part=tasks] [data-status=blocked]")!;
    expect(blocked.style.flexGrow).toBe("2");
    expect(segments("criteria")).toEqual(["satisfied:1", "pending:2", "unsatisfied:3"]);
    expect(screen.getByText("Criteria without evidence remain unverified")).toBeTruthy();
  });
});

// The goals page over a workspace that `update` changes as the store would,
// a failed transform rejecting as the store's update does.
async function goals_page(start: WorkspaceSnapshot) {
  const state = { current: start };
  const notices: string[] = [];
  const update = vi.fn((transform: (snapshot: WorkspaceSnapshot) => WorkspaceSnapshot) => {
    try {
      state.current = transform(state.current);
      return Promise.resolve();
    } catch (error) {
      return Promise.reject(error);
    }
  });
  function Page() {
    const [view, set_view] = useState<GoalView | null>(null);
    return (
      <GoalsPage snapshot={start} update={update} desktop={false} listWidth={210} onResize={vi.fn()} view={view} request={null}
        exploring={false} onExplore={vi.fn()} onView={set_view} onStartExploration={vi.fn()} onCreateTask={vi.fn()} onViewTasks={vi.fn()} onOpenTask={vi.fn()}
        onOpenAgents={vi.fn()} onOpenRuntime={vi.fn()} onNotice={(text) => notices.push(text)} />
    );
  }
  const view = await render_english(<Page />);
  return { state, notices, view };
}

async function save(dialog: HTMLElement, name = "Save") {
  await act(async () => {
    fireEvent.click(within(dialog).getByRole("button", { name }));
    await Promise.resolve();
  });
}

const fill = (dialog: HTMLElement, field: string, value: string) =>
  fireEvent.change(dialog.querySelector(`[name=${field}]`)!, { target: { value } });

describe("the goal dialogs", () => {
  const base = create_goal({ title: "Launch", expected: "Live", criteria: ["Uptime"] }, { now: "2026-03-01T00:00:00.000Z" });
  const proposal = {
    id: "proposal-1", title: "Found a fact", entries: [{ id: "state-entry-1", kind: "fact" as const, text: "Fact", source: { kind: "user" as const, label: "Me" }, createdAt: "" }],
    source: { kind: "user" as const, label: "Me" }, baseStateVersion: 1, createdAt: "", status: "pending" as const,
  };
  const workspace = deep_freeze(snapshot([], { goals: [{ ...base, proposals: [proposal] }] }));

  // opens with, fills, then the refusal shown in the dialog
  it.each<[string, string, (dialog: HTMLElement) => void, (current: WorkspaceSnapshot) => WorkspaceSnapshot, string]>([
    ["Update context", "Update context", (dialog) => {
      fill(dialog, "entryKind", "metric");
      fill(dialog, "entryText", "Weekly users");
      fill(dialog, "reason", "Measured");
    }, (current) => current, "A metric needs a name, value, and measurement definition."],
    ["Update context", "Update context", (dialog) => {
      fill(dialog, "entryText", "A fact");
      fill(dialog, "reason", "Learned");
    }, (current) => ({ ...current, goals: [] }), "Goal no longer exists. Refresh and try again."],
    ["Revise", "Revise goal and success criteria", (dialog) => fill(dialog, "reason", "Sharper"),
      (current) => ({ ...current, goals: current.goals.map((goal) => ({ ...goal, version: 2 })) }),
      "Goal has changed. Reopen it and review the latest version."],
    ["Add stage", "Edit stage", () => undefined, (current) => current, "Enter a stage name."],
    ["Record review", "Record review", () => undefined, (current) => current, "Enter a review conclusion."],
    ["Review change", "Review context change proposal", () => undefined,
      (current) => ({ ...current, goals: current.goals.map((goal) => ({ ...goal, proposals: [] })) }), "Proposal not found."],
  ])("%s refuses and keeps the input: %s", async (opener, title, fill_in, meanwhile, refusal) => {
    const { state, notices } = await goals_page(workspace);
    if (opener === "Record review") fireEvent.click(screen.getByRole("tab", { name: /Reviews/ }));
    fireEvent.click(screen.getAllByRole("button", { name: opener })[0]);
    const dialog = screen.getByRole("dialog", { name: title });
    fill_in(dialog);
    state.current = meanwhile(state.current);
    const before = state.current;
    const submit = opener === "Review change" ? "Apply to context" : "Save";
    await save(dialog, submit);
    expect(within(dialog).getByRole("alert").textContent).toContain(refusal);
    expect(state.current).toBe(before);
    expect(notices).toEqual([]);
  });

  it("assesses a weekly snapshot in place rather than recording a review beside it", async () => {
    const weekly = record_weekly_review({
      ...base, reviewSchedule: { enabled: true, weekday: 1, hour: 9, timeZone: "UTC", startedAt: "2026-03-01T00:00:00.000Z" },
    }, { now: "2026-03-02T10:00:00.000Z" });
    const { state } = await goals_page(deep_freeze(snapshot([], { goals: [weekly] })));
    fireEvent.click(screen.getByRole("tab", { name: /Reviews/ }));
    fireEvent.click(screen.getByRole("button", { name: "Add progress assessment" }));
    const dialog = screen.getByRole("dialog", { name: "Record review" });
    expect(within(dialog).getByText(/^Weekly · /)).toBeTruthy();
    fill(dialog, "judgement", "on_track");
    fill(dialog, "summary", "Uptime holds");
    fill(dialog, "evidence", "Dashboard");
    await save(dialog);
    const [review] = state.current.goals[0].reviews;
    expect(state.current.goals[0].reviews).toHaveLength(1);
    expect(review).toMatchObject({ id: weekly.reviews[0].id, trigger: "weekly", judgement: "on_track", summary: "Uptime holds", needsAssessment: false });
  });

  it("labels the context dialog's entry field as new, or as the entry revised by Edit", async () => {
    const noted = update_goal_context(base, { summary: "", entryText: "A fact", reason: "Learned", baseStateVersion: 1 });
    await goals_page(deep_freeze(snapshot([], { goals: [noted] })));
    fireEvent.click(screen.getByRole("button", { name: "Edit" }));
    const revising = screen.getByRole("dialog", { name: "Update context" });
    expect(within(revising).getByRole<HTMLTextAreaElement>("textbox", { name: "Revised entry" }).value).toBe("A fact");
    fireEvent.click(within(revising).getByRole("button", { name: "Cancel" }));
    fireEvent.click(screen.getByRole("button", { name: "Revise context" }));
    expect(within(screen.getByRole("dialog", { name: "Update context" })).getByRole("textbox", { name: "New entry" })).toBeTruthy();
  });

  it("revises with the same lines keeping the criteria's ids, and says the old versions remain", async () => {
    const { state, notices } = await goals_page(workspace);
    fireEvent.click(screen.getByRole("button", { name: "Revise" }));
    const dialog = screen.getByRole("dialog", { name: "Revise goal and success criteria" });
    fill(dialog, "criteria", "Uptime\nLatency");
    fill(dialog, "reason", "Added latency");
    await save(dialog);
    const [revised] = state.current.goals;
    expect([revised.version, revised.criteria.map((criterion) => criterion.text), revised.criteria[0].id])
      .toEqual([2, ["Uptime", "Latency"], base.criteria[0].id]);
    expect(notices).toEqual(["Saved. Historical versions and run snapshots remain traceable."]);
    expect(screen.queryByRole("dialog")).toBeNull();
  });
});
