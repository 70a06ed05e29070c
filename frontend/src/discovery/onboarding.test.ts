// @vitest-environment node
import { describe, expect, it } from "vitest";
import { assign, type Transform, type WorkspaceSnapshot } from "../state";
import { snapshot, task } from "../test-support/snapshots";
import { complete_onboarding, type OnboardingPorts, type OnboardingRequest } from "./onboarding";
import { discovered, report } from "../test-support/discovery_reports";

// A store whose saves settle when the test says so.
function fake_store(initial: WorkspaceSnapshot | null) {
  let current = initial;
  const saves: { resolve: () => void; reject: (error: unknown) => void }[] = [];
  let busy = false;
  const update = (transform: Transform) => {
    if (current === null) return Promise.reject(new Error("not loaded"));
    current = transform(current);
    return new Promise<void>((resolve, reject) => saves.push({ resolve, reject }));
  };
  const ports: OnboardingPorts = {
    update, snapshot: () => current, busy: () => busy, set_busy: (value) => (busy = value),
    now: () => new Date("2026-12-15T12:00:00.000Z"), new_id: () => "id", language: () => "en",
    failure_message: (error) => (error instanceof Error ? error.message : String(error)),
  };
  return { ports, saves, current: () => current, busy: () => busy };
}

const errors: string[] = [];
const request = (extra: Partial<OnboardingRequest> = {}): OnboardingRequest => ({
  outcome: "imported", report: report(discovered("codex"), discovered("claude")), selected: ["codex"], requested_default: null,
  show_error: (text) => errors.push(text), ...extra,
});
const flush = () => new Promise((resolve) => setTimeout(resolve, 0));

describe("complete_onboarding", () => {
  it("stores the record and reports true once saved; a second change meanwhile is ignored", async () => {
    const store = fake_store(snapshot([task("demo", { demo: true })]));
    const first = complete_onboarding(store.ports, request());
    expect(store.busy()).toBe(true);
    expect(await complete_onboarding(store.ports, request({ outcome: "manual" }))).toBe(false);
    store.saves[0].resolve();
    expect(await first).toBe(true);
    expect(store.busy()).toBe(false);
    expect(store.current()?.onboarding?.outcome).toBe("imported");
  });

  it("does nothing before the workspace is loaded", async () => {
    const store = fake_store(null);
    expect(await complete_onboarding(store.ports, request())).toBe(false);
    expect(store.busy()).toBe(false);
  });

  it("takes a failed save back, keeping what was changed meanwhile, and says so", async () => {
    const before = snapshot([task("demo", { demo: true })]);
    const store = fake_store(before);
    errors.length = 0;
    const done = complete_onboarding(store.ports, request());
    // An appearance change saved while the import's save is pending.
    void store.ports.update((current) => assign(current, { settings: assign(current.settings, { theme: "dark" }) }));
    store.saves[0].reject(new Error("disk full"));
    await flush();
    store.saves[2]?.resolve();
    expect(await done).toBe(false);
    const now = store.current();
    expect(now?.onboarding).toBeUndefined();
    expect(now?.settings).toEqual({ ...before.settings, theme: "dark" });
    expect(errors).toEqual(["Could not save configuration: disk full. Please retry; the scan results are preserved."]);
    expect(store.busy()).toBe(false);
  });
});
