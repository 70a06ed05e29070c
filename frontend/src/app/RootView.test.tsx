import { act, cleanup, fireEvent, renderHook, screen, waitFor, within } from "@testing-library/react";
import { useCallback, useEffect, useState, type ReactNode } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { Page } from "../navigation";
import { goal, run_with, snapshot, task } from "../test-support/snapshots";
import type { RuntimeEvent, WorkspaceSnapshot } from "../state";
import { deferred, FakeStorage } from "../test-support/storage";
import { use_workspace_outline, use_workspace_view, WorkspaceStoreProvider } from "../store/use_workspace_store";
import { WorkspaceStore } from "../store/workspace_store";
import { render_english } from "../test-support/render_english";
import { add_style_sheets } from "../test-support/style_sheets";
import { stub_layout } from "../test-support/layout_stubs";
import { RootView } from "./RootView";
import { RunningPage } from "../views/navigation/RunningPage";
import { use_navigation } from "../views/navigation/use_navigation";

// The first render loads the page's modules, slow on a busy machine.
vi.setConfig({ testTimeout: 30_000 });

afterEach(cleanup);

const onboarding = { version: 1 as const, completedAt: "2026-01-01T00:00:00.000Z", outcome: "manual" as const, managedRuntimes: [] };

function Harness({ shown, page, dialog = false, setup = false, stop = vi.fn(), exported = vi.fn(), workbench = <p>workbench</p> }: {
  shown: WorkspaceSnapshot; page: Page; dialog?: boolean; setup?: boolean; stop?: (task: string, run: string) => void;
  exported?: () => Promise<string>; workbench?: ReactNode;
}) {
  const navigation = use_navigation({ snapshot: shown, first_run_setup: setup, task_dialog_open: dialog });
  const [notice, post] = useState<string | null>(null);
  const { open_page } = navigation;
  useEffect(() => open_page(page), [open_page, page]);
  return (
    <>
      <RootView snapshot={shown} navigation={navigation} update={() => Promise.resolve()} workbench={workbench}
        status={null} storage={null} onStopRun={stop} onExportTask={exported} onNotice={post} />
      {notice !== null && <p role="alert">{notice}</p>}
      <output data-testid="new-task-requests">{String(navigation.new_task_request !== null)}</output>
    </>
  );
}

const workspace = snapshot([
  task("t1", { title: "Ship release", goalId: "g1", runs: [run_with("r1", ["running", "running"])] }),
  task("t2", { title: "Fix bug" }),
  task("chat", { title: "Assistant talk", kind: "goal_assistant" }),
], { goals: [goal("g1")], onboarding });

const key = (k: string) => fireEvent.keyDown(window, { key: k, ctrlKey: true });
const palette = () => screen.queryByRole("dialog", { name: "Command palette" });
const heading = () => screen.queryByRole("heading", { level: 1 })?.textContent ?? "workbench";

describe("the keyboard", () => {
  // where, then for Ctrl+K, Ctrl+N and Ctrl+, : palette open, new-task requests, the page shown
  it.each<[string, { page: Page; dialog?: boolean; setup?: boolean }, [boolean, string, string]]>([
    ["the workbench", { page: "workbench" }, [true, "true", "Settings"]],
    ["an open task dialog", { page: "workbench", dialog: true }, [false, "false", "workbench"]],
    ["the setup page", { page: "setup" }, [false, "false", "Discover local runtimes and models"]],
    ["a first run in the desktop application", { page: "workbench", setup: true }, [false, "false", "Connect your Agent runtimes"]],
    ["the settings page", { page: "settings" }, [true, "false", "Settings"]],
  ])("on %s", async (_name, where, [opened, requests, shown]) => {
    const first_run = where.setup === true ? { ...workspace, onboarding: undefined } : workspace;
    await render_english(<Harness shown={first_run} page={where.page} dialog={where.dialog} setup={where.setup} />);
    // The setup page is a chunk of its own, slow to load on a busy machine.
    if (shown !== "Settings" && shown !== "workbench") await screen.findByRole("heading", { level: 1, name: shown }, { timeout: 20_000 });
    key("k");
    expect(palette() !== null).toBe(opened);
    if (opened) key("k");
    expect(palette()).toBeNull();
    key("n");
    expect(screen.getByTestId("new-task-requests").textContent).toBe(requests);
    key(",");
    expect(heading()).toBe(shown);
  });
});

describe("the setup page", () => {
  // A store's update as the root view sees it: applied at once, settled by the save.
  function Stored({ first, save }: { first: WorkspaceSnapshot; save: () => Promise<void> }) {
    const [shown, set_shown] = useState(first);
    const navigation = use_navigation({ snapshot: shown, first_run_setup: true });
    const [notice, post] = useState<string | null>(null);
    const update = useCallback((transform: (current: WorkspaceSnapshot) => WorkspaceSnapshot) => {
      set_shown(transform);
      return save();
    }, [save]);
    return (
      <>
        <RootView snapshot={shown} navigation={navigation} update={update} workbench={<p>workbench</p>}
          status={null} storage={null} onStopRun={vi.fn()} onExportTask={vi.fn()} onNotice={post} />
        {notice !== null && <p role="alert">{notice}</p>}
        <output data-testid="outcome">{shown.onboarding?.outcome ?? "none"}</output>
      </>
    );
  }

  // how the save goes, then the stored outcome, the heading shown and the page's alert
  it.each<[string, () => Promise<void>, [string, string, string | null]]>([
    ["a stored deferral", () => Promise.resolve(), ["deferred", "Goals", null]],
    ["a failed save", () => Promise.reject(new Error("Disk full")),
      ["none", "Connect your Agent runtimes", "Could not save configuration: Disk full. Please retry; the scan results are preserved."]],
  ])("a first run's \"Set up later\" with %s", async (_name, save, [outcome, shown, alert]) => {
    const first_run = { ...workspace, onboarding: undefined };
    await render_english(<Stored first={first_run} save={save} />);
    await screen.findByRole("heading", { level: 1, name: "Connect your Agent runtimes" }, { timeout: 20_000 });
    key("k");
    expect(palette()).toBeNull();
    // The browser preview's scan fails at once; leaving does not wait for it.
    await screen.findByText("Scan incomplete");
    expect(document.querySelector(".sidebar [aria-current]")).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "Set up later" }));
    if (alert === null) await screen.findByRole("heading", { level: 1, name: shown });
    else await screen.findByText(alert);
    const alerts = screen.queryAllByRole("alert").map((element) => element.textContent).filter((text) => text?.startsWith("Could not save"));
    expect([screen.getByTestId("outcome").textContent, heading(), alerts[0] ?? null]).toEqual([outcome, shown, alert]);
  });
});

describe("the goal view", () => {
  function Goals({ selected }: { selected: (goal_id: string) => void }) {
    const navigation = use_navigation({ snapshot: workspace, first_run_setup: false, select_goal: selected });
    return (
      <>
        <RootView snapshot={workspace} navigation={navigation} update={() => Promise.resolve()} workbench={<p>workbench</p>}
          status={null} storage={null} onStopRun={vi.fn()} onExportTask={vi.fn()} onNotice={vi.fn()} />
        <button type="button" onClick={() => navigation.request_goal("g1", "tasks")}>goal tasks</button>
        <button type="button" onClick={() => navigation.open_page("running")}>running</button>
        <button type="button" onClick={() => navigation.open_task_goal("g1", true)}>task goal</button>
      </>
    );
  }
  const shown_view = () => {
    const shown = document.querySelector<HTMLElement>(".goal-detail");
    return shown === null ? null : `${shown.dataset.goalId}/${shown.dataset.tab}`;
  };

  // where the task is opened from, then the goal view its goal opens on
  it.each([["goals", "g1/tasks"], ["running", "g1/overview"]])("a task opened from the %s page opens its goal on %s", async (from, view) => {
    const selected = vi.fn();
    await render_english(<Goals selected={selected} />);
    fireEvent.click(screen.getByRole("button", { name: "goal tasks" }));
    expect(shown_view()).toBe("g1/tasks");
    if (from === "running") fireEvent.click(screen.getByRole("button", { name: "running" }));
    fireEvent.click(document.querySelector(".recent-task[data-task-id=t1]")!);
    await waitFor(() => expect(heading()).toBe("workbench"));
    fireEvent.click(screen.getByRole("button", { name: "task goal" }));
    expect(shown_view()).toBe(view);
    expect(selected.mock.calls).toEqual([["g1"], ["g1"]]);
  });

  // After "Start something" made a goal, the page is left and a task's goal
  // link asks for a goal: the goal is shown, and no exploration is left over.
  it("a goal asked for after a first idea became a goal shows that goal, with no exploration left", async () => {
    const store = new WorkspaceStore({ storage: new FakeStorage(), language: () => "en" });
    await store.start();
    await store.update(() => workspace);
    function Explored() {
      const shown = use_workspace_outline()!;
      const navigation = use_navigation({ snapshot: shown, first_run_setup: false });
      return (
        <>
          <RootView snapshot={shown} navigation={navigation} update={store.update} workbench={<p>workbench</p>}
            status={null} storage={null} onStopRun={vi.fn()} onExportTask={vi.fn()} onNotice={vi.fn()} />
          <button type="button" onClick={() => navigation.open_task_goal("g1", false)}>task goal</button>
        </>
      );
    }
    await render_english(<WorkspaceStoreProvider store={store}><Explored /></WorkspaceStoreProvider>);
    const stored = () => store.get_view().state!;
    const nav = screen.getByRole("navigation", { name: "Workspace navigation" });
    fireEvent.click(within(nav).getByRole("button", { name: "Start something" }));
    fireEvent.change(document.querySelector("textarea[name=exploration]")!, { target: { value: "Ship notes feature" } });
    await act(async () => {
      fireEvent.click(screen.getByRole("button", { name: "Send" }));
    });
    const made = stored().goals.find((each) => each.title === "Ship notes feature")!;
    expect(shown_view()).toBe(`${made.id}/assistant`);
    const exploration_entry = () => document.querySelector(".goal-list-exploration");
    expect([exploration_entry(), stored().goalExplorationInput]).toEqual([null, ""]);

    fireEvent.click(document.querySelector(".recent-task[data-task-id=t1]")!);
    await waitFor(() => expect(heading()).toBe("workbench"));
    fireEvent.click(screen.getByRole("button", { name: "task goal" }));
    expect([shown_view(), exploration_entry(), stored().goalExplorationInput]).toEqual(["g1/overview", null, ""]);
  });
});

describe("the command palette", () => {
  it.each<[Page, string[], string[]]>([
    ["workbench", ["Actions", "Tasks"], ["Ship release", "Fix bug"]],
    ["settings", ["Actions"], []],
  ])("on the %s page shows the groups %j", async (page, groups, tasks) => {
    await render_english(<Harness shown={workspace} page={page} />);
    key("k");
    const dialog = palette()!;
    expect(within(dialog).getAllByRole("group").map((found) => found.getAttribute("aria-label"))).toEqual(groups);
    const task_list = within(dialog).queryByRole("group", { name: "Tasks" });
    expect(task_list === null ? [] : within(task_list).getAllByRole("option").map((found) => found.textContent)).toEqual(tasks);
  });

  it("is a combobox whose field names the entry the arrows reach", async () => {
    await render_english(<Harness shown={workspace} page="workbench" />);
    key("k");
    const field = screen.getByRole("combobox", { name: "Search tasks or commands…" });
    const list = within(palette()!).getByRole("listbox");
    const reached = () => document.getElementById(field.getAttribute("aria-activedescendant") ?? "")?.textContent;
    expect([field.getAttribute("aria-controls"), field.getAttribute("aria-expanded"), field.getAttribute("aria-autocomplete")])
      .toEqual([list.id, "true", "list"]);
    expect(reached()).toBe(within(list).getAllByRole("option")[0].textContent);
    fireEvent.keyDown(field, { key: "ArrowUp" });
    expect(reached()).toBe("Fix bug");
    expect(within(list).getByRole("option", { selected: true }).textContent).toBe("Fix bug");
    fireEvent.change(field, { target: { value: "zzz" } });
    expect([field.getAttribute("aria-expanded"), field.getAttribute("aria-activedescendant")]).toEqual(["false", null]);
  });

  it("finds a task by title and opens it; on the settings page New task only shows the notice", async () => {
    const { unmount } = await render_english(<Harness shown={workspace} page="running" />);
    key("k");
    fireEvent.change(screen.getByRole("combobox", { name: "Search tasks or commands…" }), { target: { value: "fix" } });
    expect(within(palette()!).getAllByRole("option").map((found) => found.textContent)).toEqual(["Fix bug"]);
    fireEvent.keyDown(screen.getByRole("combobox", { name: "Search tasks or commands…" }), { key: "Enter" });
    await waitFor(() => expect([palette(), heading()]).toEqual([null, "workbench"]));
    unmount();

    await render_english(<Harness shown={workspace} page="settings" />);
    key("k");
    fireEvent.change(screen.getByRole("combobox", { name: "Search tasks or commands…" }), { target: { value: "zzz" } });
    expect(within(palette()!).getByText("No results found")).toBeTruthy();
    fireEvent.change(screen.getByRole("combobox", { name: "Search tasks or commands…" }), { target: { value: "" } });
    fireEvent.click(within(palette()!).getByText("New task"));
    expect(screen.getByRole("alert").textContent).toBe("Save or discard your Settings changes before creating a task.");
    expect(screen.getByTestId("new-task-requests").textContent).toBe("false");
  });

  // the export's answer, then the notice
  it.each<[string, () => Promise<string>, string]>([
    ["a written file", () => Promise.resolve("/data/exports/t1-0b4c.json"), "Exported: /data/exports/t1-0b4c.json"],
    ["no current task", () => Promise.reject(new Error("No task is open.")), "No task is open."],
  ])("tells where \"Export current task\" went, or why not: %s", async (_name, exported, notice) => {
    await render_english(<Harness shown={workspace} page="workbench" exported={exported} />);
    key("k");
    await act(async () => fireEvent.click(within(palette()!).getByText("Export current task")));
    expect(screen.getByRole("alert").textContent).toBe(notice);
  });
});

describe("the window's columns over a background image", () => {
  it("each veil the image, the divider between the sidebar and the page included", async () => {
    const remove = await add_style_sheets(["theme/background.css", "views/ui/pane_resizer.css"]);
    document.documentElement.dataset.appBackground = "ready";
    try {
      await render_english(<Harness shown={workspace} page="settings" />);
      const unveiled = [...document.querySelector(".root-view")!.children]
        .filter((column) => ["", "transparent", "rgba(0, 0, 0, 0)"].includes(getComputedStyle(column).background))
        .map((column) => column.className);
      expect(unveiled).toEqual([]);
    } finally {
      delete document.documentElement.dataset.appBackground;
      remove();
    }
  });
});

describe("a list pane beside its divider", () => {
  // A search field flush against the divider reads as part of the pane beyond.
  it.each([["tasks", ".task-list-pane"], ["goals", ".goal-list-pane"]] as const)("on the %s page keeps its fields off it", async (page, css) => {
    const remove = await add_style_sheets(["views/navigation/navigation.css", "views/goals/goals.css"]);
    try {
      await render_english(<Harness shown={workspace} page={page} />);
      const pane = await waitFor(() => document.querySelector(css) ?? Promise.reject(new Error(`no ${css}`)));
      expect(["", "0", "0px"]).not.toContain(getComputedStyle(pane).paddingRight);
    } finally {
      remove();
    }
  });
});

describe("the sidebar and the task list", () => {
  it("counts the workspace and clears a filter on a deleted goal", async () => {
    await render_english(<Harness shown={workspace} page="tasks" />);
    const nav = screen.getByRole("navigation", { name: "Workspace navigation" });
    const count = (page: string) => nav.querySelector(`:scope [data-page="${page}"] > .sidebar-count`)?.textContent;
    expect(["goals", "agents", "tasks", "running"].map(count)).toEqual(["1", "0", "2", "2"]);

    const pane = screen.getByRole("region", { name: "Task list" });
    fireEvent.click(within(pane).getByRole("button", { name: "Task filters" }));
    fireEvent.change(screen.getByRole("combobox", { name: "Goal" }), { target: { value: "g1" } });
    expect(within(pane).getAllByRole("button", { name: /Ship release|Fix bug/ }).map((found) => found.title))
      .toEqual(["Ship release\ng1 · To do · 0 Agent · Running"]);
    expect(pane.querySelector(".goal-chip span")?.textContent).toBe("g1");
  });

  it("leaves the workbench beside the list standing when the workbench page is opened, and back", async () => {
    // Each workbench drawn anew counts one more.
    let built = 0;
    function Workbench() {
      const [number] = useState(() => (built += 1));
      return <p data-testid="workbench">{`workbench ${number}`}</p>;
    }
    const view = await render_english(<Harness shown={workspace} page="tasks" workbench={<Workbench />} />);
    expect(screen.getByRole("region", { name: "Task list" })).toBeTruthy();
    view.rerender(<Harness shown={workspace} page="workbench" workbench={<Workbench />} />);
    expect(screen.queryByRole("region", { name: "Task list" })).toBeNull();
    expect(screen.getByTestId("workbench").textContent).toBe("workbench 1");
    view.rerender(<Harness shown={workspace} page="tasks" workbench={<Workbench />} />);
    expect(screen.getByRole("region", { name: "Task list" })).toBeTruthy();
    expect(screen.getByTestId("workbench").textContent).toBe("workbench 1");
  });

  it("shows a filter on a goal that no longer exists as such, with an empty list", async () => {
    function Deleted() {
      const navigation = use_navigation({ snapshot: workspace, first_run_setup: false });
      const { open_page, set_goal_filter } = navigation;
      useEffect(() => {
        open_page("tasks");
        set_goal_filter("goal-deleted");
      }, [open_page, set_goal_filter]);
      return <RootView snapshot={workspace} navigation={navigation} update={() => Promise.resolve()} workbench={null}
        status={null} storage={null} onStopRun={vi.fn()} onExportTask={vi.fn()} onNotice={vi.fn()} />;
    }
    await render_english(<Deleted />);
    const pane = screen.getByRole("region", { name: "Task list" });
    expect(pane.querySelector(".goal-chip span")?.textContent).toBe("Goal no longer exists");
    expect(within(pane).getByText("No matching tasks")).toBeTruthy();
    expect(pane.querySelector(".task-list-footer span")?.textContent).toBe("0 / 2 tasks");
    fireEvent.click(within(pane).getByRole("button", { name: "Show all tasks" }));
    expect(pane.querySelector(".goal-chip")).toBeNull();
    expect(pane.querySelectorAll(".task-entry")).toHaveLength(2);
  });
});

// jsdom lays nothing out: the task list shows 340 px and every entry is 34 px high.
const ENTRY_PX = 34;
const LIST_PX = 340;

describe("a long task list", () => {
  stub_layout([
    [Element.prototype, "clientHeight", { get(this: Element) { return this.classList.contains("task-list-scroll") ? LIST_PX : 0; } }],
    [HTMLElement.prototype, "offsetHeight", { get(this: HTMLElement) { return this.parentElement?.classList.contains("task-list") ? ENTRY_PX : 0; } }],
  ]);

  it("keeps the entries in view and a margin in the document, each in its place of all, every one reachable, and the focused one while away", async () => {
    const tasks = Array.from({ length: 500 }, (_, n) => task(`t${n}`, { title: `Task ${n}` }));
    const update = vi.fn((_: (shown: WorkspaceSnapshot) => WorkspaceSnapshot) => Promise.resolve());
    function Long() {
      const navigation = use_navigation({ snapshot: snapshot(tasks, { activeTaskId: "t0" }), first_run_setup: false });
      const { open_page } = navigation;
      useEffect(() => open_page("tasks"), [open_page]);
      return <RootView snapshot={snapshot(tasks, { activeTaskId: "t0" })} navigation={navigation} update={update}
        workbench={null} status={null} storage={null} onStopRun={vi.fn()} onExportTask={vi.fn()} onNotice={vi.fn()} />;
    }
    await render_english(<Long />);
    const pane = screen.getByRole("region", { name: "Task list" });
    const scroller = pane.querySelector<HTMLElement>(".task-list-scroll")!;
    const titles = () => [...pane.querySelectorAll(".task-entry-title")].map((title) => title.textContent);
    const most = LIST_PX / ENTRY_PX + 2 * 10 + 1;
    expect(titles().length).toBeLessThanOrEqual(most);
    expect(titles()[0]).toBe("Task 0");
    const items = within(pane).getAllByRole("listitem");
    expect(items.slice(0, 2).map((item) => [item.getAttribute("aria-posinset"), item.getAttribute("aria-setsize")])).toEqual([["1", "500"], ["2", "500"]]);
    expect(pane.querySelector(".task-list-footer span")?.textContent).toBe("500 / 500 tasks");
    const entry = (id: string) => pane.querySelector<HTMLElement>(`.task-entry[data-task-id="${id}"]`)!;
    const first = entry("t0");
    first.focus();
    const scroll_to = async (top: number) => {
      await act(async () => {
        scroller.scrollTop = top;
        fireEvent.scroll(scroller);
        await Promise.resolve();
      });
    };
    await scroll_to(500 * ENTRY_PX - LIST_PX);
    expect(titles()).toContain("Task 499");
    expect(titles().filter((title) => title !== "Task 0").length).toBeLessThanOrEqual(most);
    expect(document.activeElement).toBe(first);
    await scroll_to(250 * ENTRY_PX);
    expect(titles()).toContain("Task 255");
    expect(titles()).not.toContain("Task 200");
    fireEvent.click(entry("t255"));
    await waitFor(() => expect(update.mock.calls.map(([change]) => change(snapshot(tasks)).activeTaskId)).toEqual(["t255"]));
  });
});

describe("the running page", () => {
  afterEach(() => vi.useRealTimers());

  it("lists newest first, filters, stops a run and keeps a finished member's time", async () => {
    vi.useFakeTimers({ now: Date.parse("2026-01-01T00:01:10.000Z"), toFake: ["Date", "setInterval", "clearInterval", "setTimeout", "clearTimeout"] });
    const stopped_at: RuntimeEvent = {
      id: "e1", taskId: "t2", runId: "r2", memberId: "r2-m0", timestamp: "2026-01-01T00:00:30.000Z", kind: "stopped", text: "",
    };
    const shown = snapshot([
      task("t1", { title: "Ship release", runs: [run_with("r1", ["running"])] }),
      task("t2", { title: "Fix bug", runs: [run_with("r2", ["stopped"])], events: [stopped_at] }),
    ], { onboarding });
    const stop = vi.fn();
    await render_english(<Harness shown={shown} page="running" stop={stop} />);
    const rows = () => [...document.querySelectorAll(".running-row")].map((row) =>
      [row.getAttribute("data-member-id"), row.querySelector(".run-elapsed")?.textContent]);
    expect(rows()).toEqual([["r1-m0", "1 min 10 sec"]]);
    fireEvent.click(screen.getByRole("button", { name: "All runs" }));
    expect(rows()).toEqual([["r2-m0", "30 sec"], ["r1-m0", "1 min 10 sec"]]);
    await act(() => vi.advanceTimersByTimeAsync(2000));
    expect(rows()).toEqual([["r2-m0", "30 sec"], ["r1-m0", "1 min 12 sec"]]);
    fireEvent.click(screen.getByRole("button", { name: "Needs attention" }));
    expect(rows()).toEqual([["r2-m0", "30 sec"]]);
    fireEvent.click(screen.getByRole("button", { name: "Running" }));
    fireEvent.click(screen.getByRole("button", { name: "Stop this run (1 agents)" }));
    expect(stop).toHaveBeenCalledWith("t1", "r1");
  });

  it("shows each live change to its rows while a finished member's time stays fixed", async () => {
    vi.useFakeTimers({ now: Date.parse("2026-01-01T00:01:10.000Z"), toFake: ["Date", "setInterval", "clearInterval", "setTimeout", "clearTimeout"] });
    const event = (id: string, member: string, second: number): RuntimeEvent => ({
      id, taskId: "t1", runId: "r1", memberId: member, timestamp: new Date(Date.parse("2026-01-01T00:00:00.000Z") + second * 1000).toISOString(),
      kind: "stdout", text: "",
    });
    const first = task("t1", { title: "Ship release", runs: [run_with("r1", ["running", "completed"])], events: [event("e1", "r1-m1", 20)] });
    const shown = (record: typeof first) => snapshot([record], { onboarding });
    const view = await render_english(<Harness shown={shown(first)} page="running" />);
    const rows = () => [...document.querySelectorAll(".running-row")].map((row) =>
      [row.getAttribute("data-member-id"), row.querySelector(".running-status")?.textContent, row.querySelector(".run-elapsed")?.textContent]);
    fireEvent.click(screen.getByRole("button", { name: "All runs" }));
    const finished = ["r1-m1", "Completed", "20 sec"];

    // A live event on the running member: its time goes on, the finished one's does not.
    const streamed = { ...first, events: [...first.events, event("e2", "r1-m0", 69)] };
    view.rerender(<Harness shown={shown(streamed)} page="running" />);
    await act(() => vi.advanceTimersByTimeAsync(2000));
    expect(rows()).toEqual([finished, ["r1-m0", "Running", "1 min 12 sec"]]);

    // The running member fails: its status shows and its time stops at its last event.
    const failed = {
      ...streamed,
      runs: [{ ...streamed.runs[0], members: streamed.runs[0].members.map((each) => (each.id === "r1-m0" ? { ...each, status: "failed" as const } : each)) }],
      events: [...streamed.events, event("e3", "r1-m0", 71)],
    };
    view.rerender(<Harness shown={shown(failed)} page="running" />);
    await act(() => vi.advanceTimersByTimeAsync(2000));
    expect(rows()).toEqual([finished, ["r1-m0", "Failed", "1 min 11 sec"]]);

    // A new run comes first, and the running filter shows it alone.
    view.rerender(<Harness shown={shown({ ...failed, runs: [...failed.runs, run_with("r2", ["running"])] })} page="running" />);
    expect(rows()).toEqual([["r2-m0", "Running", "1 min 14 sec"], finished, ["r1-m0", "Failed", "1 min 11 sec"]]);
    fireEvent.click(screen.getByRole("button", { name: "Running" }));
    expect(rows()).toEqual([["r2-m0", "Running", "1 min 14 sec"]]);
  });
});

describe("the running page after a restart", () => {
  // A stopped run of a task not opened since the start: its events are
  // still in storage, and its member's time is read from them.
  it("reads a settled member's time from its task's stored events, with a dash meanwhile", async () => {
    const stopped_at: RuntimeEvent = {
      id: "e1", taskId: "t2", runId: "r2", memberId: "r2-m0", timestamp: "2026-01-01T00:00:39.000Z", kind: "stopped", text: "",
    };
    const storage = new FakeStorage();
    storage.summary = snapshot([task("t2", { title: "Note writer", runs: [run_with("r2", ["stopped"])], historyPending: true })], { onboarding });
    storage.history.set("t2", [stopped_at]);
    storage.history_gate = deferred();
    const store = new WorkspaceStore({ storage, language: () => "en" });
    await store.start();
    function Running() {
      const shown = use_workspace_view((view) => view.state)!;
      return <RunningPage snapshot={shown} onOpenRun={vi.fn()} onStopRun={vi.fn()} />;
    }
    await render_english(<WorkspaceStoreProvider store={store}><Running /></WorkspaceStoreProvider>);
    fireEvent.click(screen.getByRole("button", { name: "All runs" }));
    const elapsed = () => document.querySelector(".running-row .run-elapsed")?.textContent;
    expect(elapsed()).toBe("—");
    await act(async () => storage.history_gate!.resolve());
    await waitFor(() => expect(elapsed()).toBe("39 sec"));
    expect(storage.history_calls).toEqual(["t2"]);
  });
});

describe("the settings page's category", () => {
  it("is the one asked for, the runtimes' for a runtime or the guide, the models' for the guide's models, and forgotten on leaving", () => {
    const { result } = renderHook(() => use_navigation({ snapshot: workspace, first_run_setup: false }));
    const shown = () => [result.current.page, result.current.settings_category];
    act(() => result.current.open_settings_at("updates"));
    const asked = shown();
    act(() => result.current.open_page("goals"));
    const left = shown();
    act(() => result.current.open_runtime_settings("codex"));
    const runtime = shown();
    act(() => result.current.open_setup_guide({ runtimeId: null, section: "models" }));
    expect([asked, left, runtime, shown()]).toEqual([
      ["settings", "updates"], ["goals", null], ["settings", "runtimes"], ["settings", "models"],
    ]);
  });
});
