import { act } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { Goal, WorkspaceSnapshot } from "../../state";
import { create_goal } from "../../goals";
import { default_settings } from "../../state/defaults";
import { FakeStorage, settle } from "../../test-support/storage";
import { WorkspaceStoreProvider } from "../../store/use_workspace_store";
import { WorkspaceStore } from "../../store/workspace_store";
import { render_in_language } from "../../test-support/render_in_language";
import { use_weekly_review_tick } from "./use_weekly_review_tick";

function Ticking() {
  use_weekly_review_tick();
  return null;
}

// Mondays at 09:00 in Berlin, switched on long before.
const goal: Goal = {
  ...create_goal({ title: "Weekly" }, { now: "2025-01-01T00:00:00.000Z" }),
  reviewSchedule: { enabled: true, weekday: 1, hour: 9, timeZone: "Europe/Berlin", startedAt: "2025-01-01T00:00:00.000Z" },
};
const reviews_saved = (storage: FakeStorage) => storage.saves.map((saved) => saved.goals[0].reviews.map((review) => review.periodKey));

afterEach(() => vi.useRealTimers());

describe("the weekly review tick", () => {
  it("records a due review on load, then looks again every 30 seconds without repeating it", async () => {
    vi.useFakeTimers({ toFake: ["setInterval", "clearInterval", "Date"] });
    vi.setSystemTime(new Date("2025-03-03T08:30:00.000Z"));
    const storage = new FakeStorage();
    storage.summary = { version: 2, goals: [goal], agents: [], settings: default_settings("en"), tasks: [] } satisfies WorkspaceSnapshot;
    const store = new WorkspaceStore({ storage, language: () => "zh" });
    await store.start();
    const view = render_in_language(<WorkspaceStoreProvider store={store}><Ticking /></WorkspaceStoreProvider>, "zh");
    await act(settle);
    expect(reviews_saved(storage)).toEqual([["Europe/Berlin:2025-03-03:09"]]);
    expect(storage.saves[0].goals[0].reviews[0].summary).toMatch(/^已记录本周期的上下文快照/);
    await act(async () => {
      vi.advanceTimersByTime(30_000);
      await settle();
    });
    expect(storage.saves).toHaveLength(1);
    vi.setSystemTime(new Date("2025-03-10T08:00:00.000Z"));
    await act(async () => {
      vi.advanceTimersByTime(30_000);
      await settle();
    });
    expect(reviews_saved(storage)).toEqual([["Europe/Berlin:2025-03-03:09"], ["Europe/Berlin:2025-03-03:09", "Europe/Berlin:2025-03-10:09"]]);
    view.unmount();
    store.dispose();
  });
});
