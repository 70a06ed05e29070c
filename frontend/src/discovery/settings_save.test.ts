// @vitest-environment node
import { describe, expect, it } from "vitest";
import { assign, type OnboardingRecord, type Transform, type WorkspaceSettings, type WorkspaceSnapshot } from "../state";
import { runtime, snapshot } from "../test-support/snapshots";
import { save_settings } from "./settings_save";

// A store whose saves settle when the test says so.
function fake_store(initial: WorkspaceSnapshot) {
  let current = initial;
  const saves: { resolve: () => void; reject: (error: unknown) => void }[] = [];
  const update = (transform: Transform) => {
    current = transform(current);
    return new Promise<void>((resolve, reject) => saves.push({ resolve, reject }));
  };
  return { update, saves, current: () => current };
}

const record: OnboardingRecord = { version: 1, completedAt: "2026-01-01T00:00:00.000Z", outcome: "deferred", managedRuntimes: [] };
const flush = () => new Promise((resolve) => setTimeout(resolve, 0));

describe("save_settings", () => {
  // the runtime saved, whether a record exists, then the record's outcome after the save
  it.each<[string, boolean, string | undefined]>([
    ["a usable runtime", true, "configured"],
    ["a disabled runtime", true, "deferred"],
    ["a usable runtime and no record", false, undefined],
  ])("with %s", async (name, has_record, outcome) => {
    const store = fake_store(snapshot([], has_record ? { onboarding: record } : {}));
    const settings: WorkspaceSettings = { ...store.current().settings, runtimes: [runtime("codex", { enabled: name !== "a disabled runtime" })] };
    const saved = save_settings(store.update, settings);
    store.saves[0].resolve();
    await saved;
    expect(store.current().onboarding?.outcome).toBe(outcome);
  });

  it("keeps the store's appearance, and after a failed save takes back only what it wrote", async () => {
    const store = fake_store(snapshot([], { onboarding: record }));
    const draft: WorkspaceSettings = { ...store.current().settings, theme: "light", maxParallel: 5, defaultDirectory: "/work",
      runtimes: [runtime("codex")] };
    const saved = save_settings(store.update, draft);
    expect(store.current().settings.theme).toBe("system");
    expect(store.current().onboarding?.outcome).toBe("configured");
    // Saved meanwhile: another directory and an appearance change.
    void store.update((current) => assign(current, { settings: assign(current.settings, { defaultDirectory: "/elsewhere", theme: "dark" }) }));
    store.saves[0].reject(new Error("disk full"));
    await flush();
    store.saves[2].resolve();
    await expect(saved).rejects.toThrow("disk full");
    const after = store.current();
    expect([after.settings.maxParallel, after.settings.defaultDirectory, after.settings.theme, after.settings.runtimes.map((r) => r.id)])
      .toEqual([3, "/elsewhere", "dark", ["codex", "claude", "traex", "kimi", "pi", "deepseek-harness"]]);
    expect(after.onboarding?.outcome).toBe("deferred");
  });
});
