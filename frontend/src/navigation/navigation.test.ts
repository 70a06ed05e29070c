// @vitest-environment node
import { describe, expect, it } from "vitest";
import { goal, run_with, snapshot, task } from "../test-support/snapshots";
import { replace_task_at, type RunMember, type RuntimeEvent, type TaskRecord } from "../state";
import {
  clamp_pane_width, default_pane_width, elapsed_ms, filter_tasks, format_elapsed, goal_chip, is_setup_shown,
  NO_FILTERS, palette_entries, recent_tasks, row_passes, running_rows, shortcut_for, task_tooltip, workspace_counts,
  type RunFilter, type ShortcutContext,
} from ".";

describe("shortcuts", () => {
  const free: ShortcutContext = { loaded: true, settings_shown: false, setup_shown: false, task_dialog_open: false };
  const key = (k: string, extra = {}) => ({ key: k, ctrlKey: true, metaKey: false, ...extra });
  // context, key, the answer (undefined: not ours, the key goes on)
  it.each<[string, Partial<ShortcutContext>, ReturnType<typeof key>, unknown]>([
    ["Ctrl+K toggles the palette", {}, key("k"), { action: "toggle_palette" }],
    ["Meta+K too, and capitals", {}, key("K", { ctrlKey: false, metaKey: true }), { action: "toggle_palette" }],
    ["Ctrl+N opens a new task", {}, key("n"), { action: "new_task" }],
    ["Ctrl+, opens Settings", {}, key(","), { action: "open_settings" }],
    ["Ctrl+, on the settings page does nothing", { settings_shown: true }, key(","), { action: null }],
    ["Ctrl+N on the settings page does nothing", { settings_shown: true }, key("n"), { action: null }],
    ["Ctrl+K on the settings page still opens the palette", { settings_shown: true }, key("k"), { action: "toggle_palette" }],
    ["an open task dialog swallows K", { task_dialog_open: true }, key("k"), { action: null }],
    ["the setup page swallows N", { setup_shown: true }, key("n"), { action: null }],
    ["the setup page swallows ,", { setup_shown: true }, key(","), { action: null }],
    ["nothing before the workspace loads", { loaded: false }, key("k"), null],
    ["nothing while composing text", {}, key("k", { isComposing: true }), null],
    ["no new task while composing text", {}, key("n", { isComposing: true }), null],
    ["K without a modifier", {}, key("k", { ctrlKey: false }), null],
    ["another key with Ctrl", {}, key("s"), null],
  ])("%s", (_name, context, pressed, expected) => {
    expect(shortcut_for(pressed, { ...free, ...context })).toEqual(expected);
  });
});

describe("pages and panes", () => {
  it.each([
    ["sidebar", 1440, 224], ["sidebar", 1300, 200], ["goal_list", 1400, 186], ["goal_list", 1401, 210], ["task_list", 900, 240],
  ] as const)("%s in a %i px window defaults to %i px", (pane, window, width) => {
    expect(default_pane_width(pane, window)).toBe(width);
  });

  it.each([
    ["sidebar", 500, 1400, 420], ["sidebar", 100, 1400, 200], ["sidebar", 400, 800, 300], ["sidebar", 400, 600, 200],
    ["task_list", 300, 600, 240],
  ] as const)("%s dragged to %i px in %i px is %i px", (pane, width, available, expected) => {
    expect(clamp_pane_width(pane, width, available)).toBe(expected);
  });

  it.each([
    ["setup", false, true, true], ["goals", true, false, true], ["settings", true, false, false], ["goals", false, false, false],
    ["goals", true, true, false],
  ] as const)("page %s (desktop %s, onboarded %s) shows setup: %s", (page, desktop, onboarded, shown) => {
    expect(is_setup_shown(page, desktop, onboarded)).toBe(shown);
  });
});

describe("the task list", () => {
  const goals = [goal("g1")];
  const tasks: TaskRecord[] = [
    task("a", { title: "Write Docs", goalId: "g1", businessStatus: "done" }),
    task("b", { title: "Fix bug", goalId: "gone" }),
    task("c", { title: "Write tests" }),
    task("chat", { title: "Write assistant", kind: "goal_assistant" }),
  ];
  it.each([
    ["no filter lists all but the assistant's", NO_FILTERS, ["a", "b", "c"]],
    ["a trimmed case-insensitive query", { ...NO_FILTERS, query: "  write " }, ["a", "c"]],
    ["a goal", { ...NO_FILTERS, goal: "g1" }, ["a"]],
    ["independent tasks", { ...NO_FILTERS, goal: "independent" }, ["c"]],
    ["a deleted goal", { ...NO_FILTERS, goal: "deleted" }, []],
    ["a task without status counts as to do", { ...NO_FILTERS, status: "todo" as const }, ["b", "c"]],
    ["all three at once", { query: "write", goal: "g1", status: "todo" as const }, []],
  ])("%s", (_name, filters, ids) => {
    expect(filter_tasks(tasks, filters).map((found) => found.id)).toEqual(ids);
  });

  it.each([
    ["all", null], ["independent", { kind: "independent" }], ["g1", { kind: "goal", title: "g1" }], ["deleted", { kind: "missing" }],
  ] as const)("the chip for %s", (filter, chip) => {
    expect(goal_chip(filter, goals)).toEqual(chip);
  });

  it.each<[string, TaskRecord, string]>([
    ["a goal's agent task", task("t", { title: "T", goalId: "g1", members: [run_with("r", ["completed"]).members[0]] }), "T\ng1 · To do · 1 Agent"],
    ["a human task with everything", task("t", {
      title: "T", executor: "human", priority: "high", deadline: "2026-02-01", businessStatus: "blocked", runs: [run_with("r", ["running"])],
    }), "T\nIndependent task · Blocked · Human task · High priority · DDL 2026-02-01 · Running"],
    ["the demo task whose run failed", task("t", { title: "T", demo: true, goalId: "g1", runs: [run_with("r", ["failed"])] }),
      "T\nDemo task · To do · 0 Agent · Run failed"],
  ])("tooltip of %s", (_name, listed, tooltip) => {
    expect(task_tooltip(listed, goals, "en")).toBe(tooltip);
  });
});

describe("the sidebar's figures", () => {
  it("counts real tasks and running members, and lists the first 12 non-assistant tasks", () => {
    const tasks = [
      task("demo", { demo: true, runs: [run_with("r0", ["running"])] }),
      task("chat", { kind: "goal_assistant", runs: [run_with("r1", ["running", "completed"])] }),
      ...Array.from({ length: 13 }, (_, index) => task(`t${index}`, { runs: index === 0 ? [run_with("r2", ["running", "running"])] : [] })),
    ];
    const shown = snapshot(tasks, { goals: [goal("g")] });
    expect(workspace_counts(shown)).toEqual({ goals: 1, agents: 0, tasks: 13, running: 4 });
    expect(recent_tasks(tasks).map((found) => found.id)).toEqual(["demo", ...Array.from({ length: 11 }, (_, index) => `t${index}`)]);
  });
});

describe("the sidebar's figures over a stream of changed lists", () => {
  const base = Array.from({ length: 15 }, (_, index) => task(`t${index}`));
  const replaced = (tasks: readonly TaskRecord[], index: number, record: TaskRecord) => tasks.map((each, at) => (at === index ? record : each));
  // Each step changes the list before it; the figures must equal a count from scratch.
  it.each<[string, (tasks: readonly TaskRecord[]) => readonly TaskRecord[]]>([
    ["a live event in a recent task", (tasks) => replaced(tasks, 0, { ...tasks[0], title: "changed" })],
    ["a member starts running in a task below the recent ones", (tasks) => replaced(tasks, 14, { ...tasks[14], runs: [run_with("r", ["running"])] })],
    ["a task becomes the demo", (tasks) => replaced(tasks, 3, { ...tasks[3], demo: true })],
    ["a recent task becomes a goal's assistant", (tasks) => replaced(tasks, 2, { ...tasks[2], kind: "goal_assistant" })],
    ["a task is added", (tasks) => [...tasks, task("added", { runs: [run_with("r9", ["running", "running"])] })]],
    ["a task is removed", (tasks) => tasks.slice(1)],
    // A batch of live events replaces the same task once per event.
    ["a member starts running, then its task changes again", (tasks) => {
      const started = replace_task_at(tasks, 14, { ...tasks[14], runs: [run_with("r", ["running"])] });
      return replace_task_at(started, 14, { ...started[14], title: "changed" });
    }],
  ])("%s", (_name, change) => {
    const fresh = (tasks: readonly TaskRecord[]) => ({
      counts: {
        goals: 0, agents: 0, tasks: tasks.filter((each) => each.demo !== true && each.kind !== "goal_assistant").length,
        running: tasks.flatMap((each) => each.runs.flatMap((run) => run.members)).filter((member) => member.status === "running").length,
      },
      recent: tasks.filter((each) => each.kind !== "goal_assistant").slice(0, 12),
    });
    const before = [...base];
    const recent_before = recent_tasks(before);
    expect(workspace_counts(snapshot(before))).toEqual(fresh(before).counts);
    const after = change(before);
    expect(workspace_counts(snapshot(after))).toEqual(fresh(after).counts);
    expect(recent_tasks(after)).toEqual(fresh(after).recent);
    // While the list keeps its length, only a change among the recent tasks makes a new list of them.
    const recent_unchanged = fresh(after).recent.every((each, index) => each === recent_before[index]);
    if (after.length === before.length) expect(recent_tasks(after) === recent_before).toBe(recent_unchanged);
  });
});

describe("the running page", () => {
  const event = (member: string, second: number): RuntimeEvent => ({
    id: `e${second}`, taskId: "t2", runId: "r2", memberId: member, timestamp: `2026-01-01T00:00:${String(second).padStart(2, "0")}.000Z`,
    kind: "stdout", text: "",
  });
  const tasks = [
    task("t1", { runs: [run_with("r1", ["completed"])] }),
    task("demo", { demo: true, runs: [run_with("rd", ["running"])] }),
    task("t2", { runs: [run_with("r2", ["running", "failed", "stopped"])], events: [event("r2-m1", 5), event("r2-m1", 42), event("r2-m0", 50)] }),
  ];
  const rows = running_rows(tasks);

  it("flattens the real tasks' members in order, then reverses them", () => {
    expect(rows.map((row) => row.member.id)).toEqual(["r2-m2", "r2-m1", "r2-m0", "r1-m0"]);
    expect(running_rows(tasks)[0]).toBe(rows[0]);
  });

  it.each<[RunFilter, string[]]>([
    ["running", ["r2-m0"]], ["attention", ["r2-m2", "r2-m1"]], ["all", ["r2-m2", "r2-m1", "r2-m0", "r1-m0"]],
  ])("the %s filter", (filter, ids) => {
    expect(rows.filter((row) => row_passes(row, filter)).map((row) => row.member.id)).toEqual(ids);
  });

  it("counts a running member until now and a settled one until its last event", () => {
    const now = Date.parse("2026-01-01T00:02:03.000Z");
    const [stopped, failed, running] = rows;
    expect([elapsed_ms(running, now), elapsed_ms(failed, now), elapsed_ms(stopped, now)]).toEqual([123_000, 42_000, 0]);
    expect(elapsed_ms(failed, now + 60_000)).toBe(42_000);
    expect([format_elapsed(59_999, "en"), format_elapsed(123_000, "en"), format_elapsed(60_000, "zh")]).toEqual(["59 sec", "2 min 3 sec", "1 分 0 秒"]);
  });
});

describe("the running rows over a stream of changed lists", () => {
  const base = [
    task("t0", { runs: [run_with("r0", ["running", "completed"])] }),
    task("t1", { runs: [run_with("r1", ["failed"]), run_with("r1b", ["running"])] }),
    task("t2"),
    task("t3", { runs: [run_with("r3", ["stopped", "running"])] }),
  ];
  const replaced = (tasks: readonly TaskRecord[], index: number, record: TaskRecord) => tasks.map((each, at) => (at === index ? record : each));
  const with_status = (record: TaskRecord, status: RunMember["status"]) => ({
    ...record, runs: record.runs.map((run, at) => (at === 0 ? { ...run, members: run.members.map((each, m) => (m === 0 ? { ...each, status } : each)) } : run)),
  });
  // Each change applies to the list before it; each filter's rows must equal a build from scratch.
  it.each<[string, (tasks: readonly TaskRecord[]) => readonly TaskRecord[]]>([
    ["a live event on a running member", (tasks) => replaced(tasks, 0, { ...tasks[0], title: "changed" })],
    ["a task without runs changes", (tasks) => replaced(tasks, 2, { ...tasks[2], title: "changed" })],
    ["a running member fails", (tasks) => replaced(tasks, 0, with_status(tasks[0], "failed"))],
    ["a stopped member runs again", (tasks) => replaced(tasks, 3, with_status(tasks[3], "running"))],
    ["a task gets a new run", (tasks) => replaced(tasks, 2, { ...tasks[2], runs: [run_with("r2", ["running"])] })],
    ["a task becomes the demo", (tasks) => replaced(tasks, 1, { ...tasks[1], demo: true })],
    ["two tasks change at once", (tasks) => replaced(replaced(tasks, 0, { ...tasks[0] }), 3, { ...tasks[3] })],
    ["a task is added", (tasks) => [...tasks, task("added", { runs: [run_with("r9", ["running", "interrupted"])] })]],
    ["a task is removed", (tasks) => tasks.slice(1)],
    // A batch of live events replaces the same task once per event.
    ["a member starts running, then its task changes again", (tasks) => {
      const started = replace_task_at(tasks, 2, { ...tasks[2], runs: [run_with("r", ["running"])] });
      return replace_task_at(started, 2, { ...started[2], title: "changed" });
    }],
  ])("%s", (_name, change) => {
    const fresh = (tasks: readonly TaskRecord[], filter: RunFilter) => tasks.filter((each) => each.demo !== true)
      .flatMap((each) => each.runs.flatMap((run) => run.members.map((member) => ({ task: each, member })))).reverse()
      .filter(({ member }) => filter === "all" || (filter === "running") === (member.status === "running") && (filter === "running" || member.status !== "completed"));
    const before = [...base];
    for (const filter of ["running", "attention", "all"] as const) {
      const rows_before = running_rows(before, filter);
      const after = change(before);
      const rows = running_rows(after, filter);
      // The rows of the list as it is now: the new records, their members and statuses.
      expect(rows.map((row) => [row.task, row.member])).toEqual(fresh(after, filter).map(({ task: each, member }) => [each, member]));
      rows.forEach((row, index) => expect(row.task).toBe(fresh(after, filter)[index].task));
      // While the list keeps its length, the same array as long as none of its rows changed.
      const unchanged = rows.length === rows_before.length && rows.every((row, index) => row === rows_before[index]);
      if (after.length === before.length) expect(rows === rows_before).toBe(unchanged);
    }
  });
});

describe("the command palette", () => {
  const tasks = [task("task-17", { title: "Ship release" }), task("chat", { title: "Ship plan", kind: "goal_assistant" })];
  it.each([
    ["every action and task", "", false, ["New task", "Open Settings", "Export current task"], ["task-17"]],
    ["a task by title", "SHIP", false, [], ["task-17"]],
    ["a task by identifier", "task-1", false, [], ["task-17"]],
    ["an action", "settings", false, ["Open Settings"], []],
    ["no tasks on the settings page", "", true, ["New task", "Open Settings", "Export current task"], []],
  ])("%s", (_name, query, settings, actions, ids) => {
    const found = palette_entries(tasks, query, settings, "en");
    expect([found.actions.map((entry) => entry.label), found.tasks.map((entry) => entry.id)]).toEqual([actions, ids]);
  });
});
