import { cleanup, configure, screen, waitFor } from "@testing-library/react";
import userEvent, { type UserEvent } from "@testing-library/user-event";
import axe from "axe-core";
import { useEffect, type ReactElement } from "react";
import { afterEach, describe, expect, test, vi } from "vitest";
import { goal, run_with, snapshot, task } from "../test-support/snapshots";
import { build_demo_snapshot } from "../tasks/builders";
import { render_english } from "../test-support/render_english";
import { RootView } from "./RootView";
import { use_navigation } from "../views/navigation/use_navigation";
import { EditTaskDialog } from "../views/tasks/EditTaskDialog";
import { NewTaskDialog } from "../views/tasks/NewTaskDialog";
import { fake_task_ports, render_with_ports } from "../test-support/task_ports";
import { TaskWorkbench } from "../views/workbench/TaskWorkbench";
import type { Page } from "../navigation";
import type { WorkspaceSnapshot } from "../state";
import { draft_from_goal, with_assistant } from "../assistant";
import { create_goal } from "../goals";
import { render_in_language } from "../test-support/render_in_language";
import { FakeStorage } from "../test-support/storage";
import { WorkspaceStoreProvider } from "../store/use_workspace_store";
import { WorkspaceStore } from "../store/workspace_store";
import { App } from "./App";

// The first render loads the page's modules, slow on a busy machine.
vi.setConfig({ testTimeout: 60_000 });
configure({ asyncUtilTimeout: 20_000 });
afterEach(cleanup);

const onboarding = { version: 1 as const, completedAt: "2026-01-01T00:00:00.000Z", outcome: "manual" as const, managedRuntimes: [] };
const workspace = snapshot([
  task("t1", { title: "Ship release", goalId: "g1", deadline: "2030-01-31", runs: [run_with("r1", ["running", "failed"])] }),
  task("t2", { title: "Fix bug" }),
], { goals: [goal("g1")], onboarding });

function Root({ page, shown = workspace }: { page: Page; shown?: WorkspaceSnapshot }) {
  const navigation = use_navigation({ snapshot: shown, first_run_setup: false });
  const { open_page } = navigation;
  useEffect(() => open_page(page), [open_page, page]);
  return (
    <RootView snapshot={shown} navigation={navigation} update={() => Promise.resolve()} workbench={<p>workbench</p>}
      status={null} storage={null} onStopRun={vi.fn()} onExportTask={vi.fn()} onNotice={vi.fn()} />
  );
}

const with_ports = (ui: ReactElement, shown: WorkspaceSnapshot = workspace) => render_with_ports(ui, fake_task_ports(shown));
const demo = build_demo_snapshot("en");

// Serious and critical findings only; contrast needs a layout that the test
// page has not (the palettes' own contrast test covers it).
async function violations(): Promise<string[]> {
  const result = await axe.run(document.body, {
    resultTypes: ["violations"],
    rules: { "color-contrast": { enabled: false } },
  });
  return result.violations
    .filter((violation) => violation.impact === "serious" || violation.impact === "critical")
    .map((violation) => `${violation.id}: ${violation.nodes.map((node) => node.target.join(" ")).join(", ")}`);
}

describe("the rendered views have no serious accessibility fault", () => {
  test.each<[string, () => Promise<unknown>]>([
    ["the task list and sidebar", () => render_english(<Root page="tasks" />)],
    ["the running page", () => render_english(<Root page="running" />)],
    ["the setup page", async () => {
      await render_english(<Root page="setup" />);
      await screen.findByRole("heading", { level: 1, name: "Discover local runtimes and models" }, { timeout: 30_000 });
    }],
    ["the settings page at its runtimes", async () => {
      await render_english(<Root page="settings" />);
      await screen.findByRole("heading", { level: 2, name: "Runtimes" }, { timeout: 30_000 });
    }],
    ["the demo task's workbench", () => render_english(
      <TaskWorkbench task={demo.tasks[0]} selectedRunId={null} onSelectRun={() => undefined} inspectorOpen={false}
        onToggleInspector={() => undefined} onViewRun={() => undefined} />,
    )],
    ["the new-task dialog", () => with_ports(
      <NewTaskDialog snapshot={workspace} preset={{ kind: "blank" }} onClose={() => undefined} onCreated={() => undefined} />,
    )],
    ["the edit dialog", () => with_ports(<EditTaskDialog snapshot={workspace} task={workspace.tasks[0]} onClose={() => undefined} />)],
  ])("%s", async (_name, show) => {
    await show();
    expect(await violations()).toEqual([]);
  });
});

// The application itself, walked page by page and dialog by dialog with the
// person's own clicks: each step's serious findings.
describe("every page and dialog of the application", () => {
  test("has no serious accessibility fault", { timeout: 180_000 }, async () => {
    const store = new WorkspaceStore({ storage: new FakeStorage(), language: () => "en" });
    await store.start();
    const plain = { ...create_goal({ title: "Ship the beta" }), id: "g" };
    const drafted = { ...draft_from_goal(plain), criteria: [{ text: "Beta shipped", baseline: "", target: "", method: "" }] };
    const assisted = with_assistant(plain, { taskId: "", input: "", draft: drafted, draftGoalVersion: 1, draftStateVersion: 1 });
    const replied = {
      ...task("t1", { title: "Ship release", goalId: "g", runs: [run_with("r1", ["completed"])] }),
      messages: [
        { id: "u1", role: "user" as const, text: "Ship it", createdAt: "2026-01-01T00:00:00.000Z", runId: "r1" },
        { id: "a1", role: "assistant" as const, text: "Shipped.", createdAt: "2026-01-01T00:00:01.000Z", runId: "r1", memberId: "r1-m0" },
      ],
    };
    await store.update((current) => ({ ...current, goals: [assisted], tasks: [replied, task("t2", { title: "Fix bug", runs: [run_with("r2", ["running"])] })], activeTaskId: "t1" }));
    const { container } = render_in_language(<WorkspaceStoreProvider store={store}><App /></WorkspaceStoreProvider>, "en");
    const user = userEvent.setup();
    const find = (css: string) => waitFor(() => {
      const element = container.ownerDocument.querySelector<HTMLElement>(css);
      if (element === null) throw new Error(`no ${css}`);
      return element;
    });
    const page = async (name: string) => user.click(await find(`.sidebar-entry[data-page="${name}"]`));
    const close = () => user.keyboard("{Escape}");
    const steps: [string, (user: UserEvent) => Promise<unknown>][] = [
      ["the goal's overview", async () => {
        await page("goals");
        await user.click(await find('.goal-list-entry[data-goal-id="g"]'));
      }],
      ["the goal assistant's draft", async () => user.click(await screen.findByRole("tab", { name: "Goal assistant" }))],
      ["the date picker", async () => {
        await user.click(screen.getAllByRole("button", { name: "Choose a date" })[0]);
        await screen.findByRole("grid");
      }],
      ["the dashboard", async () => {
        await close();
        await page("dashboard");
        await screen.findByRole("heading", { level: 1, name: "Dashboard" });
      }],
      ["the agents page", async () => {
        await page("agents");
        await screen.findByRole("heading", { level: 1, name: "Agents" });
      }],
      ["the new agent dialog", async () => {
        await user.click(screen.getByRole("button", { name: /Create your first Agent/ }));
        await screen.findByRole("dialog");
      }],
      ["the running page", async () => {
        await close();
        await page("running");
        await screen.findByRole("heading", { level: 1, name: /^Running/ });
      }],
      ["the tasks page", async () => {
        await page("tasks");
        await screen.findByRole("heading", { level: 1, name: "Ship release" });
      }],
      ["the workbench with its inspector open", async () => {
        await user.click(await find('.recent-task[data-task-id="t1"]'));
        await user.click(await screen.findByRole("button", { name: "Open execution inspector" }));
        await screen.findByRole("tab", { name: "Artifact preview" });
      }],
      ["the delete dialog", async () => {
        await user.click(screen.getByRole("button", { name: "Delete task" }));
        await screen.findByRole("alertdialog");
      }],
      ["the command palette", async () => {
        await close();
        await user.click(await find(".title-command"));
        await screen.findByRole("combobox");
      }],
      ["the settings' appearance", async () => {
        await close();
        await page("settings");
        await user.click(await find('.settings-category[data-category="appearance"]'));
        await screen.findByRole("listbox", { name: "Interface font" });
      }],
    ];
    const found: Record<string, string[]> = {};
    for (const [name, step] of steps) {
      await step(user);
      const faults = await violations();
      if (faults.length > 0) found[name] = faults;
    }
    expect(found).toEqual({});
  });
});

describe("controls are named for what they do, once", () => {
  // A region's name, as its label or the element it is labelled by gives it.
  const region_name = (region: HTMLElement) => region.getAttribute("aria-label")
    ?? document.getElementById(region.getAttribute("aria-labelledby") ?? "")?.textContent ?? "";
  test.each<[string, () => Promise<unknown>, () => void]>([
    ["the sidebar's resize handle and the navigation", () => render_english(<Root page="tasks" />), () => {
      expect(screen.getAllByRole("navigation", { name: "Workspace navigation" })).toHaveLength(1);
      expect(screen.getAllByRole("separator").filter((handle) => handle.getAttribute("aria-label") === "Workspace navigation")).toEqual([]);
      expect(screen.getByRole("separator", { name: "Resize sidebar" })).toBeTruthy();
    }],
    ["the running page's Open Trace, by member and task", () => render_english(<Root page="running" />), () => {
      const buttons = screen.getAllByRole("button").filter((button) => button.textContent === "Open Trace");
      expect(buttons.length).toBeGreaterThan(0);
      expect(screen.getAllByRole("button", { name: "Open Trace: Codex · Ship release" })).toEqual(buttons);
    }],
    ["the dashboard's sections and their View all", () => render_english(<Root page="dashboard" />), () => {
      expect(screen.getAllByRole("button").filter((button) => button.textContent === "View all"))
        .toEqual([screen.getByRole("button", { name: "View all goals" }), screen.getByRole("button", { name: "View all tasks" })]);
      const regions = screen.getAllByRole("region").map(region_name);
      expect(regions.length).toBe(new Set(regions).size);
    }],
    ["a runtime's row by its name, not its mark's letters", async () => {
      await render_english(<Root page="settings" />);
      await screen.findByRole("heading", { level: 2, name: "Runtimes" }, { timeout: 30_000 });
    }, () => {
      const rows = [...document.querySelectorAll<HTMLElement>(".settings-runtime-row")];
      expect(rows.length).toBeGreaterThan(0);
      for (const row of rows) {
        // The row's words, without the mark's letters.
        const words = [...row.children].filter((child) => !child.classList.contains("runtime-logo")).map((child) => child.textContent).join(" ");
        expect(screen.getByRole("button", { name: words })).toBe(row);
      }
    }],
    ["a task's running or failed run, told by its dot and not by its colour alone", () => render_english(<Root page="tasks" shown={{
      ...workspace, tasks: [...workspace.tasks, task("t3", { title: "Port docs", runs: [run_with("r3", ["failed"])] })],
    }} />), () => {
      // The dot's state, where the entry's name starts with it.
      const told = (css: string) => [...document.querySelectorAll<HTMLElement>(css)].map((entry) => {
        const state = entry.querySelector(".run-dot")?.getAttribute("aria-label") ?? null;
        return state === null || screen.getAllByRole("button", { name: new RegExp(`^${state} `) }).includes(entry) ? state : "not in its name";
      });
      expect(told(".recent-task")).toEqual(["Running", null, null]);
      expect(told(".task-entry")).toEqual(["Running", null, "Failed"]);
    }],
    ["the open inspector's toggle and the workbench's heading", () => render_english(
      <TaskWorkbench task={demo.tasks[0]} selectedRunId={null} onSelectRun={() => undefined} inspectorOpen
        onToggleInspector={() => undefined} onViewRun={() => undefined} />,
    ), () => {
      expect(screen.getByRole("button", { name: "Close execution inspector" }).getAttribute("aria-expanded")).toBe("true");
      expect(screen.getAllByRole("heading", { level: 1 }).map((heading) => heading.textContent)).toEqual([demo.tasks[0].title]);
    }],
  ])("%s", async (_name, show, check) => {
    await show();
    check();
  });
});
