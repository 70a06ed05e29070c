import { act, cleanup, fireEvent, screen } from "@testing-library/react";
import { render_in_language } from "../test-support/render_in_language";
import { afterEach, describe, expect, it } from "vitest";
import { FakeStorage, deferred, settle } from "../test-support/storage";
import { WorkspaceStoreProvider } from "../store/use_workspace_store";
import { WorkspaceStore } from "../store/workspace_store";
import { WorkspaceView } from "./WorkspaceView";

function shown(storage: FakeStorage, loading?: "goals" | "local") {
  const store = new WorkspaceStore({ storage, language: () => "en" });
  render_in_language(<WorkspaceStoreProvider store={store}><WorkspaceView loading={loading} /></WorkspaceStoreProvider>, "en");
  return store;
}

afterEach(cleanup);

describe("the workspace view", () => {
  it.each([[undefined, "Loading local data…"], ["goals", "Loading goals…"]] as const)("shows loading (%s) until the demo is stored, then no task's heading above the page", async (loading, text) => {
    const storage = new FakeStorage();
    storage.held = [];
    const store = shown(storage, loading);
    const started = store.start();
    expect(await screen.findByText(text)).toBeTruthy();
    await act(settle);
    storage.held[0].resolve();
    await act(() => started);
    expect(store.get_view().state?.tasks[0].title).toBe("Add a global command palette to the workbench");
    expect(screen.queryByText(text)).toBeNull();
    expect(screen.queryByRole("heading")).toBeNull();
  });

  it("keeps a failed save shown with Retry until a save succeeds", async () => {
    const storage = new FakeStorage();
    const store = shown(storage);
    await act(() => store.start());
    const failing = deferred();
    storage.save_snapshot_delta = () => failing.promise;
    const change = store.update((s) => ({ ...s, activeTaskId: undefined }));
    await act(async () => {
      failing.reject("disk full");
      await change.catch(() => undefined);
    });
    expect(screen.getByRole("alert").textContent).toContain("Save failed: disk full");
    expect(screen.queryByText("Dismiss")).toBeNull();
    storage.save_snapshot_delta = () => Promise.resolve();
    await act(async () => {
      fireEvent.click(screen.getByText("Retry"));
      await store.flush();
    });
    expect(screen.queryByRole("alert")).toBeNull();
  });

  it("marks the workspace unsaved while a save is pending and saved once it is stored", async () => {
    const storage = new FakeStorage();
    const store = shown(storage);
    await act(() => store.start());
    const section = document.getElementById("workspace")!;
    await act(() => store.flush());
    expect(section.dataset.saved).toBe("true");
    const saving = deferred();
    storage.save_snapshot_delta = () => saving.promise;
    const change = store.update((s) => ({ ...s, activeTaskId: undefined }));
    await act(settle);
    expect(section.dataset.saved).toBe("false");
    await act(async () => {
      saving.resolve();
      await change;
    });
    expect(section.dataset.saved).toBe("true");
  });

  it("shows a load failure and nothing of the workspace", async () => {
    const storage = new FakeStorage();
    storage.summary = { version: 7 };
    const store = shown(storage);
    await act(() => store.start());
    expect(screen.getByRole("alert").textContent).toBe("Could not load local data: Incompatible storage file format. The original file was preserved.");
    expect(screen.getByText(/^The data file has been preserved\. Check the app storage directory/)).toBeTruthy();
    expect(screen.queryByRole("heading")).toBeNull();
  });
});
