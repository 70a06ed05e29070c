// @vitest-environment node
import { describe, expect, it } from "vitest";
import { type WorkspaceSnapshot } from "../state";
import { snapshot, task } from "../test-support/snapshots";
import { reverting_updates } from "../tasks/update_with_revert";
import { FakeStorage, settle } from "../test-support/storage";
import { WorkspaceStore } from "./workspace_store";

const edit = (id: string, title: string) => (s: WorkspaceSnapshot): WorkspaceSnapshot =>
  ({ ...s, tasks: s.tasks.map((t) => t.id === id ? { ...t, title } : t) });

describe("update_with_revert on the workspace store", () => {
  it("takes back a change whose save failed and keeps an edit made while it was saving", async () => {
    const storage = new FakeStorage();
    storage.summary = snapshot([task("a", { directory: "/w", workingDirectories: ["/w"] }), task("b", { directory: "/w", workingDirectories: ["/w"] })]);
    const store = new WorkspaceStore({ storage, language: () => "en" });
    await store.start();
    storage.held = [];
    const reports: unknown[] = [];
    const updates = reverting_updates(store.update, (error) => reports.push(error));

    const failing = updates.update_with_revert(edit("a", "A"));
    const concurrent = store.update(edit("b", "B"));
    await settle();
    expect(updates.in_flight()).toBe(1);
    storage.held[0].reject("disk full");
    await settle();
    const [, saving_b] = storage.held;
    storage.held = null;
    saving_b.resolve();
    await expect(failing).rejects.toBe("disk full");
    await concurrent;
    const state = store.get_view().state;
    expect(state?.tasks.map((t) => [t.title, t.orchestration])).toEqual([["a", "stopped"], ["B", undefined]]);
    expect(storage.saves.at(-1)?.tasks.map((t) => t.title)).toEqual(["a", "B"]);
    expect(updates.in_flight()).toBe(0);
    expect(reports).toEqual([]);
  });
});
