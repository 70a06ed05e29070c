import { cleanup, configure, screen, waitFor, within } from "@testing-library/react";
import userEvent, { type UserEvent } from "@testing-library/user-event";
import { useCallback, useState } from "react";
import { afterEach, describe, expect, test, vi } from "vitest";
import { draft_from_goal, with_assistant } from "../assistant";
import { create_goal } from "../goals";
import type { WorkspaceSnapshot } from "../state";
import { run_with, snapshot, task } from "../test-support/snapshots";
import { render_english } from "../test-support/render_english";
import { RootView } from "./RootView";
import { use_navigation } from "../views/navigation/use_navigation";
import { render_in_language } from "../test-support/render_in_language";
import { FakeStorage } from "../test-support/storage";
import { WorkspaceStoreProvider } from "../store/use_workspace_store";
import { WorkspaceStore } from "../store/workspace_store";
import { App } from "./App";

// The application loads the page's modules on first use, slow on a busy machine.
vi.setConfig({ testTimeout: 60_000 });
configure({ asyncUtilTimeout: 20_000 });
afterEach(cleanup);

const onboarding = { version: 1 as const, completedAt: "2026-01-01T00:00:00.000Z", outcome: "manual" as const, managedRuntimes: [] };
const replied = {
  ...task("t1", { title: "Ship release", runs: [run_with("r1", ["completed"])] }),
  messages: [
    { id: "u1", role: "user" as const, text: "Ship it", createdAt: "2026-01-01T00:00:00.000Z", runId: "r1" },
    { id: "a1", role: "assistant" as const, text: "Shipped.", createdAt: "2026-01-01T00:00:01.000Z", runId: "r1", memberId: "r1-m0" },
  ],
};
const running = task("t2", { title: "Fix bug", runs: [run_with("r2", ["running"])] });

async function app(): Promise<{ user: UserEvent; container: HTMLElement; store: WorkspaceStore }> {
  const store = new WorkspaceStore({ storage: new FakeStorage(), language: () => "en" });
  await store.start();
  const plain = { ...create_goal({ title: "Ship the beta" }), id: "g" };
  const drafted = { ...draft_from_goal(plain), criteria: [
    { text: "Beta shipped", baseline: "", target: "", method: "" },
    { text: "Ten users", baseline: "", target: "", method: "" },
  ] };
  const goal = with_assistant(plain, { taskId: "", input: "", draft: drafted, draftGoalVersion: 1, draftStateVersion: 1 });
  await store.update((current) => ({ ...current, goals: [goal], tasks: [replied, running], activeTaskId: "t1" }));
  const { container } = render_in_language(<WorkspaceStoreProvider store={store}><App /></WorkspaceStoreProvider>, "en");
  return { user: userEvent.setup(), container, store };
}

const find = (container: HTMLElement, css: string) => waitFor(() => {
  const element = container.querySelector<HTMLElement>(css);
  if (element === null) throw new Error(`no ${css}`);
  return element;
});

const open_page = async (user: UserEvent, container: HTMLElement, page: string) =>
  user.click(await find(container, `.sidebar-entry[data-page="${page}"]`));

const open_task = async (user: UserEvent, container: HTMLElement) => {
  await user.click(await find(container, '.recent-task[data-task-id="t1"]'));
  await screen.findByRole("heading", { level: 1, name: "Ship release" });
};

const focused = () => document.activeElement;
// The focus once it has come to rest (a layer gives it back a moment after it closes).
const settled = () => new Promise((resolve) => setTimeout(resolve, 50));

describe("the focus after a common action", () => {
  // how to reach the action, the action, and where the focus must land
  test.each<[string, (user: UserEvent, container: HTMLElement) => Promise<void>, () => Element | null]>([
    ["Ctrl+, from a focused button", async (user, container) => {
      await open_page(user, container, "tasks");
      (await find(container, ".task-entry")).focus();
      await user.keyboard("{Control>},{/Control}");
    }, () => screen.queryByRole("heading", { level: 1, name: "Settings" })],
    ["Return on a task in the Tasks list", async (user, container) => {
      await open_page(user, container, "tasks");
      // The task list's workbench is drawn (its chunk loaded) before the task is chosen.
      await screen.findByRole("heading", { level: 1, name: "Ship release" });
      (await find(container, '.task-entry[data-task-id="t2"]')).focus();
      await user.keyboard("{Enter}");
      await screen.findByRole("heading", { level: 1, name: "Fix bug" });
    }, () => screen.queryByRole("heading", { level: 1, name: "Fix bug" })],
    // Where the person types next: the new task's first instruction.
    ["Return in the new-task dialog", async (user, container) => {
      await open_task(user, container);
      await user.keyboard("{Control>}n{/Control}");
      await user.type(await screen.findByRole("textbox", { name: "Task objective" }), "Write the notes{Enter}");
      await screen.findByRole("heading", { level: 1, name: "Write the notes" });
    }, () => screen.queryByRole("textbox", { name: /^Describe the task/ })],
    // The button, with nothing left to save, is disabled: the focus goes to what the save did.
    ["Return on Save settings", async (user, container) => {
      await open_page(user, container, "settings");
      await user.click(await screen.findByRole("button", { name: "Execution defaults" }));
      await user.type(await screen.findByRole("spinbutton", { name: "Maximum parallel members" }), "{Backspace}2");
      screen.getByRole("button", { name: "Save settings" }).focus();
      await user.keyboard("{Enter}");
      await screen.findByText(/^Settings saved/);
    }, () => document.querySelector(".settings-status")],
    ["Open Trace on the running page", async (user, container) => {
      await open_page(user, container, "running");
      await user.click(await screen.findByRole("button", { name: /^Open Trace/ }));
      await screen.findByRole("tab", { name: "Execution trace" });
    }, () => screen.queryByRole("tab", { name: "Execution trace" })],
    // Where the person goes on in the list: the task that took its place.
    ["Delete task beside the task list", async (user, container) => {
      await open_page(user, container, "tasks");
      await screen.findByRole("heading", { level: 1, name: "Ship release" });
      await user.click(await find(container, ".task-actions .delete-task"));
      await user.click(within(await screen.findByRole("alertdialog")).getByRole("button", { name: "Delete task" }));
      await screen.findByRole("heading", { level: 1, name: "Fix bug" });
    }, () => document.querySelector('.task-list-pane .task-entry[data-task-id="t2"]')],
    ["a task chosen in the command palette", async (user, container) => {
      await user.click(await find(container, ".title-command"));
      await user.keyboard("Fix bug");
      await user.keyboard("{Enter}");
      await screen.findByRole("heading", { level: 1, name: "Fix bug" });
    }, () => screen.queryByRole("heading", { level: 1, name: "Fix bug" })],
    ["View run", async (user, container) => {
      await open_task(user, container);
      await user.click((await screen.findAllByRole("button", { name: "View run" }))[0]);
      await screen.findByRole("tab", { name: "Execution trace" });
    }, () => screen.queryByRole("tab", { name: "Execution trace" })],
    ["the inspector toggle", async (user, container) => {
      await open_task(user, container);
      await user.click(await screen.findByRole("button", { name: "Open execution inspector" }));
      await screen.findByRole("tab", { name: "Execution trace" });
    }, () => screen.queryByRole("tab", { name: "Execution trace" })],
    ["Delete on an inspector tab that is not the last", async (user, container) => {
      await open_task(user, container);
      await user.click(await screen.findByRole("button", { name: "Open execution inspector" }));
      (await screen.findByRole("tab", { name: "Execution trace" })).focus();
      await user.keyboard("{Delete}");
    }, () => screen.queryByRole("tab", { name: "Artifact preview" })],
    ["Remove criterion in the goal draft", async (user, container) => {
      await open_page(user, container, "goals");
      await user.click(await find(container, '.goal-list-entry[data-goal-id="g"]'));
      await user.click(await screen.findByRole("tab", { name: "Goal assistant" }));
      await user.click(await screen.findByRole("button", { name: "Remove criterion 2" }));
    // The criterion that remains, at its last field.
    }, () => document.querySelector(".assistant-criterion:last-child input[name=criterionBaseline]")],
    ["Add success criterion in the goal draft", async (user, container) => {
      await open_page(user, container, "goals");
      await user.click(await find(container, '.goal-list-entry[data-goal-id="g"]'));
      await user.click(await screen.findByRole("tab", { name: "Goal assistant" }));
      await user.click(await screen.findByRole("button", { name: "Add success criterion" }));
    }, () => screen.queryByRole("textbox", { name: "Criterion 3" })],
    // Where the idea is written next, past the goal list.
    ["Return on Start something beside a goal", async (user, container) => {
      await open_page(user, container, "goals");
      await user.click(await find(container, '.goal-list-entry[data-goal-id="g"]'));
      (await find(container, ".goal-list-head button")).focus();
      await user.keyboard("{Enter}");
      await screen.findByRole("textbox", { name: /^Capture what you want/ });
    }, () => screen.queryByRole("textbox", { name: /^Capture what you want/ })],
    ["Ctrl+Return on a new goal", async (user, container) => {
      await open_page(user, container, "goals");
      await user.click(await find(container, ".goal-list-head button"));
      await user.type(await screen.findByRole("textbox", { name: /^Capture what you want/ }), "Ship the gamma");
      await user.keyboard("{Control>}{Enter}{/Control}");
      await screen.findByRole("heading", { name: "Ship the gamma" });
    }, () => screen.queryByRole("heading", { name: "Ship the gamma" })],
    ["Create Agent", async (user, container) => {
      await open_page(user, container, "agents");
      await user.click(await screen.findByRole("button", { name: /Create your first Agent|New Agent/ }));
      await user.type(await screen.findByRole("textbox", { name: "Name" }), "Reviewer");
      await user.click(screen.getByRole("button", { name: "Create Agent" }));
      await screen.findByRole("heading", { level: 2, name: /^Reviewer/ });
    }, () => screen.queryByRole("heading", { level: 2, name: /^Reviewer/ })],
  ])("%s", async (_name, act, landing) => {
    const { user, container } = await app();
    await find(container, ".sidebar-entry");
    await act(user, container);
    await settled();
    await waitFor(() => expect(focused()).not.toBe(document.body), { timeout: 10_000 });
    await waitFor(() => expect(focused()).toBe(landing()), { timeout: 10_000 });
  });
});

// The root view over a workspace that takes its changes at once.
function Stored({ first, setup }: { first: WorkspaceSnapshot; setup: boolean }) {
  const [shown, set_shown] = useState(first);
  const navigation = use_navigation({ snapshot: shown, first_run_setup: setup });
  const update = useCallback((transform: (current: WorkspaceSnapshot) => WorkspaceSnapshot) => {
    set_shown(transform);
    return Promise.resolve();
  }, []);
  return <RootView snapshot={shown} navigation={navigation} update={update} workbench={<p>workbench</p>}
    status={null} storage={null} onStopRun={vi.fn()} onExportTask={vi.fn()} onNotice={vi.fn()} />;
}

describe("the focus after a first step", () => {
  test.each<[string, boolean, (user: UserEvent) => Promise<void>, () => Element | null]>([
    ["Configure manually on setup", true, async (user) => {
      await screen.findByRole("heading", { level: 1, name: "Connect your Agent runtimes" });
      // The browser preview's scan fails at once.
      await screen.findByText("Scan incomplete");
      await user.click(screen.getByRole("button", { name: "Configure manually" }));
      await screen.findByRole("heading", { level: 1, name: "Settings" });
    }, () => screen.queryByRole("heading", { level: 1, name: "Settings" })],
  ])("%s", async (_name, setup, act, landing) => {
    await render_english(<Stored first={snapshot([], setup ? {} : { onboarding })} setup={setup} />);
    await act(userEvent.setup());
    await settled();
    await waitFor(() => expect(focused()).not.toBe(document.body), { timeout: 10_000 });
    await waitFor(() => expect(focused()).toBe(landing()), { timeout: 10_000 });
  });
});

describe("the focus on start", () => {
  test("rests on the sidebar's first entry once the workspace is in, and stays put on a later page", async () => {
    const { user, container } = await app();
    const first = await find(container, ".sidebar-entry");
    await waitFor(() => expect(focused()).toBe(first), { timeout: 10_000 });
    (await find(container, '.sidebar-entry[data-page="settings"]')).focus();
    await user.keyboard("{Enter}");
    await screen.findByRole("heading", { level: 1, name: "Settings" });
    await settled();
    expect(focused()).not.toBe(first);
  });

  test("rests on the setup's first action on a first run", async () => {
    await render_english(<Stored first={snapshot([])} setup />);
    await screen.findByRole("heading", { level: 1, name: "Connect your Agent runtimes" });
    await waitFor(() => expect(focused()?.closest(".setup-page")).not.toBeNull(), { timeout: 10_000 });
    expect(focused()?.tagName).toBe("BUTTON");
  });
});
