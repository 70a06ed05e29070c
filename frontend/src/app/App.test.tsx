import type { ReactElement } from "react";
import { act, fireEvent, screen, waitFor } from "@testing-library/react";
import { draft_from_goal, with_assistant } from "../assistant";
import { apply_runtime_event } from "../events";
import { create_goal } from "../goals";
import { run_with, task } from "../test-support/snapshots";
import { afterEach, describe, expect, it, vi } from "vitest";
import { FakeNativeIpc, in_native_shell, leave_native_shell } from "../test-support/fake_ipc";
import { leftover_english, render_in_language } from "../test-support/render_in_language";
import { FakeStorage } from "../test-support/storage";
import { WorkspaceStoreProvider } from "../store/use_workspace_store";
import { WorkspaceStore } from "../store/workspace_store";
import { App } from "./App";

// The frame around a workspace store that has not loaded yet.
const framed = (app: ReactElement) =>
  <WorkspaceStoreProvider store={new WorkspaceStore({ storage: new FakeStorage(), language: () => "en" })}>{app}</WorkspaceStoreProvider>;

afterEach(leave_native_shell);
// The root view brings the run operations' modules; a test that loads the
// desktop modules afresh is slow on a busy machine.
vi.setConfig({ testTimeout: 30_000 });

describe("the application frame", () => {
  it("announces the browser preview and its storage outside the native shell", async () => {
    const view = render_in_language(framed(<App />), "en");
    const bar = await screen.findByRole("contentinfo");
    expect(bar.querySelector(".status-environment")?.textContent).toBe("Browser preview");
    await waitFor(() => expect(view.container.querySelector("#storage-info .value")?.textContent).toBe("Browser preview storage"));
    expect(view.container.querySelectorAll(".window-dots i")).toHaveLength(3);
    view.unmount();
  });

  it("speaks Chinese throughout in Chinese", async () => {
    const view = render_in_language(framed(<App />), "zh");
    // The storage answer comes in its own time on a busy machine.
    await screen.findByText("浏览器预览存储", undefined, { timeout: 10_000 });
    expect(leftover_english(view.container)).toEqual([]);
    view.unmount();
  });

  it("shows the native storage path, or the native failure, in the desktop application", async () => {
    const ipc = new FakeNativeIpc().reject("storage_info", "Error: Storage lock unavailable");
    // The desktop modules are loaded anew, the store's context with them.
    const [{ App: DesktopApp }, { WorkspaceStoreProvider: DesktopProvider }] = await in_native_shell(ipc,
      () => Promise.all([import("./App"), import("../store/use_workspace_store")]));
    const { render_in_language: render_desktop } = await import("../test-support/render_in_language");
    const store = new WorkspaceStore({ storage: new FakeStorage(), language: () => "zh" });
    const view = render_desktop(<DesktopProvider store={store}><DesktopApp /></DesktopProvider>, "zh");
    await waitFor(() => expect(view.container.querySelector("#storage-info .value")?.textContent).toBe("Storage lock unavailable"));
    expect(view.container.querySelector(".status-bar .status-environment")?.textContent).toBe("本地桌面应用");
    expect(view.container.querySelector(".window-dots")).toBeNull();
    view.unmount();
  });
});

describe("a live event", () => {
  it("reaches the running page's row although the root view keeps the workspace's outline", async () => {
    const store = new WorkspaceStore({ storage: new FakeStorage(), language: () => "en" });
    await store.start();
    const run = run_with("r1", ["running"]);
    const shell = { ...run, members: run.members.map((member) => ({ ...member, runtime: { ...member.runtime, adapter: "generic" as const } })) };
    await store.update((current) => ({ ...current, tasks: [task("t1", { title: "Streaming", runs: [shell] }), ...current.tasks] }));
    const view = render_in_language(<WorkspaceStoreProvider store={store}><App /></WorkspaceStoreProvider>, "en");
    const running = await waitFor(() => {
      const entry = view.container.querySelector<HTMLButtonElement>('.sidebar-entry[data-page="running"]');
      expect(entry?.disabled).toBe(false);
      return entry!;
    });
    fireEvent.click(running);
    const activity = () => view.container.querySelector('.running-row[data-task-id="t1"] .running-activity')?.textContent;
    await waitFor(() => expect(activity()).toBeDefined());
    const before = activity();
    await act(() => store.update((current) => apply_runtime_event(current, {
      id: "e1", taskId: "t1", runId: "r1", memberId: "r1-m0", timestamp: "2026-01-01T00:00:05.000Z", kind: "stdout", text: "compiling the parser\n",
    })));
    // The views that show output draw on the next frame.
    await act(() => new Promise<void>((resolve) => requestAnimationFrame(() => resolve())));
    expect(activity()).not.toBe(before);
    expect(activity()).toBe("Receiving runtime output");
    view.unmount();
  });
});

describe("a draft typed into a goal's assistant tab", () => {
  it("shows as typed when the tab opens again, although the root view keeps the outline while only the draft changed", async () => {
    const store = new WorkspaceStore({ storage: new FakeStorage(), language: () => "en" });
    await store.start();
    const plain = { ...create_goal({ title: "Ship the beta" }), id: "g" };
    const goal = with_assistant(plain, { taskId: "", input: "", draft: draft_from_goal(plain), draftGoalVersion: 1, draftStateVersion: 1 });
    await store.update((current) => ({ ...current, goals: [goal] }));
    const view = render_in_language(<WorkspaceStoreProvider store={store}><App /></WorkspaceStoreProvider>, "en");
    const found = (css: string) => waitFor(() => {
      const element = view.container.querySelector(css);
      if (element === null) throw new Error(`no ${css}`);
      return element;
    });
    fireEvent.click(await found('.sidebar-entry[data-page="goals"]'));
    fireEvent.click(await found('.goal-list-entry[data-goal-id="g"]'));
    fireEvent.click(await screen.findByRole("tab", { name: "Goal assistant" }));
    const title = () => screen.getByRole<HTMLInputElement>("textbox", { name: "Goal name" });
    fireEvent.change(await waitFor(title), { target: { value: "Ship the paid beta" } });
    await waitFor(() => expect(store.get_view().state!.goals[0].assistant?.draft?.title).toBe("Ship the paid beta"));
    fireEvent.click(await found('.sidebar-entry[data-page="dashboard"]'));
    fireEvent.click(await found('.sidebar-entry[data-page="goals"]'));
    expect((await waitFor(title)).value).toBe("Ship the paid beta");
    view.unmount();
  });
});
