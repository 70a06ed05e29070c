import { act, render } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { apply_runtime_event } from "../events";
import { one_member_workspace, runtime_event } from "../test-support/event_fixtures";
import { assign, with_task, type WorkspaceSnapshot } from "../state";
import { FakeStorage, settle } from "../test-support/storage";
import { use_workspace_outline, WorkspaceStoreProvider } from "./use_workspace_store";
import { WorkspaceStore } from "./workspace_store";

async function started() {
  const storage = new FakeStorage();
  storage.summary = one_member_workspace("generic");
  const store = new WorkspaceStore({ storage, language: () => "en" });
  await store.start();
  return store;
}

describe("the workspace outline", () => {
  it("is kept while only output comes and the saved mark flips, and two readers see each other change", async () => {
    const store = await started();
    const drawn: (WorkspaceSnapshot | null)[][] = [[], []];
    function Reader({ slot }: { readonly slot: number }) {
      drawn[slot].push(use_workspace_outline());
      return null;
    }
    render(<WorkspaceStoreProvider store={store}><Reader slot={0} /><Reader slot={1} /></WorkspaceStoreProvider>);
    await act(settle);
    const first = store.get_view().state;
    expect(drawn.map((each) => each.at(-1))).toEqual([first, first]);
    const renders = drawn.map((each) => each.length);

    // Output only, each saved in turn: neither reader draws again.
    for (const text of ["a\n", "b\n", "c\n"]) {
      await act(async () => {
        await store.update((current) => apply_runtime_event(current, runtime_event("stdout", text)));
        await settle();
      });
    }
    expect(drawn.map((each) => each.length)).toEqual(renders);
    expect(store.get_view().state).not.toBe(first);

    // A change of the outline after that output: both draw the workspace as it is now.
    await act(async () => {
      await store.update((current) => with_task(current, "t", (task) => assign(task, { title: "Renamed" })));
      await settle();
    });
    const now = store.get_view().state;
    expect(now?.tasks[0]).toMatchObject({ title: "Renamed" });
    expect(drawn.map((each) => each.at(-1))).toEqual([now, now]);
  });
});
