// @vitest-environment node
import { describe, expect, it, vi } from "vitest";
import { assign, type RuntimeEvent, type WorkspaceSnapshot } from "../state";
import { normalize_snapshot } from "../tasks/normalize";
import { run_with, snapshot, task } from "../test-support/snapshots";
import { FakeStorage, deferred, settle } from "../test-support/storage";
import { WorkspaceStore, type NotificationHook } from "./workspace_store";
import { notify_state_changes } from "../notifications";

const aligned = snapshot([task("t", { directory: "/w", workingDirectories: ["/w"] })]);

async function loaded_store(storage = new FakeStorage(), summary: unknown = aligned, notifications?: NotificationHook) {
  storage.summary = summary;
  const store = new WorkspaceStore({ storage, language: () => "en", notifications });
  await store.start();
  return { store, storage };
}

const retitle = (title: string) => (s: WorkspaceSnapshot) => assign(s, { tasks: [assign(s.tasks[0], { title })] });

describe("the save queue", () => {
  it("sends only the newest of the changes made during a save and answers every one of them", async () => {
    const { store, storage } = await loaded_store();
    storage.held = [];
    const first = store.update(retitle("one"));
    await settle();
    const later = [store.update(retitle("two")), store.update(retitle("three")), store.update(retitle("four"))];
    expect(storage.saves).toHaveLength(1);
    storage.held[0].resolve();
    await settle();
    expect(storage.saves.map((s) => s.tasks[0].title)).toEqual(["one", "four"]);
    storage.held[1].resolve();
    await expect(Promise.all([first, ...later])).resolves.toBeDefined();
    expect(storage.most_in_flight).toBe(1);
    expect(store.get_view().saved).toBe(true);
  });

  it("rejects every change up to the failed revision and shows the failure until a later save succeeds", async () => {
    const { store, storage } = await loaded_store();
    storage.held = [];
    const first = store.update(retitle("one"));
    await settle();
    const second = store.update(retitle("two"));
    storage.held[0].reject("disk full");
    await expect(first).rejects.toBe("disk full");
    await settle();
    storage.held[1].reject("disk full");
    await expect(second).rejects.toBe("disk full");
    expect(store.get_view()).toMatchObject({ error: "Save failed: disk full", saved: false, saveFailed: true });
    expect(store.get_view().state?.tasks[0].title).toBe("two");
    storage.held = null;
    await store.retry_save();
    expect(store.get_view()).toMatchObject({ error: "", saved: true, saveFailed: false });
    expect(storage.saves.at(-1)?.tasks[0].title).toBe("two");
  });

  it("neither saves nor notifies for a transform that changes nothing, and refuses before loading", async () => {
    const notify = vi.fn(() => []);
    const { store, storage } = await loaded_store(undefined, undefined, { notify_state_changes: notify, send_native_notification: vi.fn() });
    const listener = vi.fn();
    store.subscribe(listener);
    await store.update((s) => s);
    expect(storage.saves).toHaveLength(0);
    expect(listener).not.toHaveBeenCalled();
    expect(notify).not.toHaveBeenCalled();
    const fresh = new WorkspaceStore({ storage: new FakeStorage(), language: () => "en" });
    await expect(fresh.update((s) => s)).rejects.toThrow("The app has not loaded yet");
    await expect(store.update(() => {
      throw new Error("refused");
    })).rejects.toThrow("refused");
  });

  it("sends a change's notifications once its save succeeded", async () => {
    const send = vi.fn(async () => undefined);
    const { store } = await loaded_store(undefined, undefined, {
      notify_state_changes: () => [{ title: "Task completed", body: "t" }], send_native_notification: send,
    });
    const saved = store.update(retitle("done"));
    expect(send).not.toHaveBeenCalled();
    await saved;
    expect(send).toHaveBeenCalledWith({ title: "Task completed", body: "t" });
  });

  it("sends nothing after a failed save, and only logs a failed send", async () => {
    const send = vi.fn(async () => Promise.reject(new Error("no service")));
    const log = vi.spyOn(console, "error").mockImplementation(() => undefined);
    const { store, storage } = await loaded_store(undefined, undefined, {
      notify_state_changes: () => [{ title: "Task completed", body: "t" }], send_native_notification: send,
    });
    storage.held = [];
    const failed = store.update(retitle("one"));
    storage.held[0].reject("disk full");
    await expect(failed).rejects.toBe("disk full");
    expect(send).not.toHaveBeenCalled();
    storage.held = null;
    await store.update(retitle("two"));
    await settle();
    expect(send).toHaveBeenCalledTimes(1);
    expect(log).toHaveBeenCalledWith("Could not send native notification: ", new Error("no service"));
    log.mockRestore();
  });

  it("flush waits for the queue to drain and tries an unsaved workspace again", async () => {
    const { store, storage } = await loaded_store();
    storage.held = [];
    void store.update(retitle("one")).catch(() => undefined);
    let flushed = false;
    void store.flush().then(() => (flushed = true));
    await settle();
    expect(flushed).toBe(false);
    storage.held[0].reject("busy");
    await settle();
    expect(flushed).toBe(true);
    storage.held = null;
    await store.flush();
    expect(store.get_view().saved).toBe(true);
    expect(storage.saves).toHaveLength(2);
  });
});

describe("start-up", () => {
  it("stores the demo before it is shown", async () => {
    const storage = new FakeStorage();
    storage.held = [];
    const store = new WorkspaceStore({ storage, language: () => "en" });
    const started = store.start();
    await settle();
    expect(storage.saves).toHaveLength(1);
    expect(store.get_view().state).toBeNull();
    storage.held[0].resolve();
    await started;
    expect(store.get_view().state).toBe(storage.saves[0]);
    expect(store.get_view().state?.tasks[0].title).toBe("Add a global command palette to the workbench");
  });

  it("stays unloaded when the first save fails, or the stored workspace is refused", async () => {
    const storage = new FakeStorage();
    storage.held = [];
    const store = new WorkspaceStore({ storage, language: () => "en" });
    const started = store.start();
    await settle();
    storage.held[0].reject("Storage lock unavailable");
    await started;
    expect(store.get_view()).toMatchObject({ state: null, error: "Could not load local data: Storage lock unavailable" });
    await expect(store.update((s) => s)).rejects.toThrow("The app has not loaded yet");

    const { store: refused } = await loaded_store(undefined, { version: 9 });
    expect(refused.get_view().error).toBe("Could not load local data: Incompatible storage file format. The original file was preserved.");
  });

  it("publishes a loaded workspace that needs nothing without saving it", async () => {
    const { store, storage } = await loaded_store();
    expect(store.get_view().state).toBe(aligned);
    expect(storage.saves).toHaveLength(0);
    expect(store.get_view().storedSettings).toBe(aligned.settings);
  });

  it("interrupts a member that no live turn backs, after merging its trace", async () => {
    const storage = new FakeStorage();
    const running = snapshot([task("t", { directory: "/w", workingDirectories: ["/w"], runs: [run_with("r", ["running"])] })]);
    storage.traces = [{ id: "e1", taskId: "t", runId: "r", memberId: "r-m0", timestamp: "2026-01-01T00:00:01.000Z", kind: "stdout", text: "hi" }];
    const { store } = await loaded_store(storage, running);
    const loaded = store.get_view().state!;
    expect(loaded.tasks[0].runs[0].members[0].status).toBe("interrupted");
    expect(loaded.tasks[0].events.map((e) => e.id)).toEqual(["e1"]);
    expect(storage.saves.at(-1)).toBe(loaded);
  });

  it("stops a plan that ran when the workspace was stored and keeps its task until the plan panel has said so", async () => {
    const stored = snapshot([
      task("ran", { directory: "/w", workingDirectories: ["/w"], orchestration: "running" }),
      task("idle", { directory: "/w", workingDirectories: ["/w"], orchestration: "stopped" }),
    ]);
    const { store } = await loaded_store(undefined, stored);
    expect(store.get_view().state?.tasks.map((t) => t.orchestration)).toEqual(["stopped", "stopped"]);
    expect(store.get_view().plansStoppedOnLoad).toEqual(["ran"]);
    store.forget_plan_stopped_on_load("ran");
    expect(store.get_view().plansStoppedOnLoad).toEqual([]);
  });
});

describe("task history", () => {
  const pending_summary = snapshot([task("t", { historyPending: true, runs: [run_with("r", ["completed", "running"])] }), task("u")]);
  const event = (id: string, kind: RuntimeEvent["kind"] = "stdout"): RuntimeEvent =>
    ({ id, taskId: "t", runId: "r", memberId: "r-m1", timestamp: `2026-01-01T00:00:0${id.length}.000Z`, kind, text: "" });

  it("loads a pending task once however many events arrive, and applies them after its history", async () => {
    const storage = new FakeStorage();
    storage.history.set("t", [event("h1")]);
    storage.live = [{ runId: "r", memberId: "r-m1", stopping: false }];
    storage.history_gate = deferred();
    const { store } = await loaded_store(storage, pending_summary);
    expect(storage.history_calls).toEqual(["t"]);
    storage.handler!(event("e22"));
    storage.handler!(event("e333", "completed"));
    expect(storage.history_calls).toEqual(["t"]);
    storage.history_gate.resolve();
    const ready = await store.ensure_task_ready("t");
    expect(ready.events.map((e) => e.id)).toEqual(["h1", "e22", "e333"]);
    expect(ready.historyPending).toBeUndefined();
    expect(ready.runs[0].members[1].status).toBe("completed");
    expect(store.get_view().state?.tasks[0]).toBe(ready);
  });

  it("draws the ready task and lets the next frame be painted before reading its traces or saving it on its own", async () => {
    const storage = new FakeStorage();
    storage.history.set("t", [event("h1")]);
    const { store } = await loaded_store(storage, assign(pending_summary, { tasks: [assign(pending_summary.tasks[0], { runs: [] })] }));
    const saves = storage.saves.length;
    const traces = vi.spyOn(storage, "load_trace_events");
    const ready = store.ensure_task_ready("t");
    await settle();
    expect(store.get_view().state?.tasks[0].historyPending).toBeUndefined();
    expect([traces.mock.calls.length, storage.saves.length, store.get_view().saved]).toEqual([0, saves, false]);
    const task = await ready;
    expect(traces).toHaveBeenCalledTimes(1);
    await store.flush();
    expect(storage.saves.at(-1)?.tasks[0]).toBe(task);
    expect(store.get_view().saved).toBe(true);
  });

  // A short history read back before the task's frame was painted was drawn
  // into that frame, which then took as long as both.
  it("draws a history read back before the task's frame is painted only once that frame is painted", async () => {
    const frames: FrameRequestCallback[] = [];
    vi.stubGlobal("requestAnimationFrame", (callback: FrameRequestCallback) => frames.push(callback));
    vi.stubGlobal("document", { visibilityState: "visible" });
    try {
      const storage = new FakeStorage();
      storage.history.set("t", [event("h1")]);
      const { store } = await loaded_store(storage, pending_summary);
      await new Promise((done) => setTimeout(done, 0));
      expect([storage.history_calls, store.get_view().state?.tasks[0].historyPending]).toEqual([["t"], true]);
      const draw_frame = async () => {
        for (const frame of frames.splice(0)) frame(0);
        await new Promise((done) => setTimeout(done, 0));
        await settle();
      };
      await draw_frame();
      expect(store.get_view().state?.tasks[0].events.map((each) => each.id)).toEqual(["h1"]);
      // Its traces are read once the frame showing it is painted.
      await draw_frame();
      await store.ensure_task_ready("t");
    } finally {
      vi.unstubAllGlobals();
    }
  });

  // What a view draws first of the history (a long reply's end) is made
  // ready in a frame of its own before the history is drawn; an event that
  // came meanwhile is in the task drawn, and a preparation that fails holds nothing.
  it.each([["settles", false], ["fails", true]])("draws a history read back once its preparation %s", async (_, fails) => {
    const storage = new FakeStorage();
    storage.history.set("t", [event("h1")]);
    const { store } = await loaded_store(storage, pending_summary);
    const prepared = deferred();
    const given: string[][] = [];
    store.prepare_histories_with((task) => {
      given.push(task.events.map((each) => each.id));
      return prepared.promise;
    });
    const ready = store.ensure_task_ready("t");
    await vi.waitFor(() => expect(given).toEqual([["h1"]]));
    storage.handler!(event("e22"));
    await settle();
    expect(store.get_view().state?.tasks[0].historyPending).toBe(true);
    if (fails) prepared.reject(new Error("not made ready"));
    else prepared.resolve();
    expect((await ready).events.map((each) => each.id)).toEqual(["h1", "e22"]);
  });

  it("asks for a task's history as it is made active, before any view asks, and once", async () => {
    const storage = new FakeStorage();
    const stored = assign(pending_summary, { tasks: [task("u"), assign(pending_summary.tasks[0], { runs: [] })], activeTaskId: "u" });
    const { store } = await loaded_store(storage, stored);
    expect(storage.history_calls).toEqual([]);
    const made_active = store.update((current) => assign(current, { activeTaskId: "t" }));
    expect(storage.history_calls).toEqual(["t"]);
    await store.ensure_task_ready("t");
    await made_active;
    await store.update((current) => assign(current, { activeTaskId: "u" }));
    await store.update((current) => assign(current, { activeTaskId: "t" }));
    expect(storage.history_calls).toEqual(["t"]);
  });

  it("keeps a change made while the history loads", async () => {
    const storage = new FakeStorage();
    storage.history_gate = deferred();
    const { store } = await loaded_store(storage, assign(pending_summary, { tasks: [assign(pending_summary.tasks[0], { runs: [] }), pending_summary.tasks[1]] }));
    const ready = store.ensure_task_ready("t");
    await store.update(retitle("renamed"));
    storage.history_gate.resolve();
    expect((await ready).title).toBe("renamed");
  });

  it.each([
    ["nothing happens", () => undefined, ["h1"], "t"],
    ["the task is renamed", (store: WorkspaceStore) => void store.update(retitle("renamed")), ["h1"], "renamed"],
    ["an event arrives", (_: WorkspaceStore, storage: FakeStorage) => storage.handler!(event("e22")), ["h1", "e22"], "t"],
    ["the traces hold an event", (_: WorkspaceStore, storage: FakeStorage) => { storage.traces = [event("e4444")]; }, ["h1", "e4444"], "t"],
  ])("makes the task ready from its newest record when, while its traces are read, %s", async (_, meanwhile, ids, title) => {
    const storage = new FakeStorage();
    storage.history.set("t", [event("h1")]);
    storage.live = [{ runId: "r", memberId: "r-m1", stopping: false }];
    const summary = assign(pending_summary, { tasks: [assign(pending_summary.tasks[0], { runs: [run_with("r", ["completed", "completed"])] })] });
    const { store } = await loaded_store(storage, summary);
    storage.trace_gate = deferred();
    const ready = store.ensure_task_ready("t");
    await settle();
    // Drawn from its history while the traces are read; its events still wait.
    const drawn = store.get_view().state?.tasks[0];
    expect([drawn?.historyPending, drawn?.events.map((e) => e.id)]).toEqual([undefined, ["h1"]]);
    meanwhile(store, storage);
    storage.trace_gate.resolve();
    const task = await ready;
    expect(task.events.map((e) => e.id)).toEqual(ids);
    expect(task.title).toBe(title);
    expect(task.historyPending).toBeUndefined();
    expect(store.get_view().state?.tasks[0]).toBe(task);
  });

  it("notifies of nothing when a task drawn from its history is made again with a run's end from its traces", async () => {
    const storage = new FakeStorage();
    storage.history.set("t", [event("h1")]);
    storage.live = [{ runId: "r", memberId: "r-m1", stopping: false }];
    storage.trace_gate = deferred();
    const send = vi.fn(async () => undefined);
    // The running member has its history read at start.
    const { store } = await loaded_store(storage, pending_summary, {
      notify_state_changes: (before, after) => notify_state_changes(before, after, "en"), send_native_notification: send,
    });
    await settle();
    expect(store.get_view().state?.tasks[0].runs[0].members[1].status).toBe("running");
    storage.traces = [event("e55555", "completed")];
    storage.trace_gate.resolve();
    const task = await store.ensure_task_ready("t");
    expect(task.runs[0].members[1].status).toBe("completed");
    await store.flush();
    expect(send).not.toHaveBeenCalled();
  });

  it("puts a task drawn from its history back to waiting when its traces cannot be read, keeping the events that came", async () => {
    const storage = new FakeStorage();
    storage.history.set("t", [event("h1")]);
    const { store } = await loaded_store(storage, assign(pending_summary, { tasks: [assign(pending_summary.tasks[0], { runs: [run_with("r", ["completed", "completed"])] })] }));
    const gate = deferred();
    storage.load_trace_events = async () => {
      await gate.promise;
      throw new Error("no traces");
    };
    const ready = store.ensure_task_ready("t");
    await settle();
    storage.handler!(event("e22"));
    gate.resolve();
    await expect(ready).rejects.toThrow("no traces");
    expect(store.get_view().state?.tasks[0].historyPending).toBe(true);
    expect(store.get_view().historyErrors.t).toContain("no traces");
    storage.load_trace_events = async () => [];
    expect((await store.ensure_task_ready("t")).events.map((e) => e.id)).toEqual(["h1", "e22"]);
  });

  it("records a failed load per task and retries on the next request", async () => {
    const storage = new FakeStorage();
    const { store } = await loaded_store(storage, assign(pending_summary, { tasks: [assign(pending_summary.tasks[0], { runs: [] })] }));
    storage.load_task_history = () => Promise.reject("History pagination cursor did not advance");
    await expect(store.ensure_task_ready("t")).rejects.toBe("History pagination cursor did not advance");
    expect(store.get_view().historyErrors).toEqual({ t: "History pagination cursor did not advance" });
    storage.load_task_history = async () => [];
    await store.ensure_task_ready("t");
    expect(store.get_view().historyErrors).toEqual({});
    await expect(store.ensure_task_ready("missing")).rejects.toThrow("The task no longer exists");
  });
});

describe("event routing", () => {
  it("saves live output within a second, at once when another change or a flush comes", async () => {
    vi.useFakeTimers();
    try {
      const ready = normalize_snapshot(snapshot([task("t", { directory: "/w", workingDirectories: ["/w"], runs: [run_with("r", ["running"])] })]));
      const storage = new FakeStorage();
      storage.live = [{ runId: "r", memberId: "r-m0", stopping: false }];
      const { store } = await loaded_store(storage, ready);
      const output = (id: string) => storage.handler!({ id, taskId: "t", runId: "r", memberId: "r-m0", timestamp: "2026-01-01T00:00:01.000Z", kind: "stdout", text: `${id}\n` });
      const saved_events = () => storage.saves.map((save) => save.tasks[0].events.map((e) => e.id));
      const before = storage.saves.length;
      output("e1");
      await vi.advanceTimersByTimeAsync(100);
      output("e2");
      await vi.advanceTimersByTimeAsync(500);
      expect(storage.saves).toHaveLength(before);
      expect(store.get_view().saved).toBe(false);
      await vi.advanceTimersByTimeAsync(1000);
      expect(saved_events().slice(before)).toEqual([["e1", "e2"]]);
      expect(store.get_view().saved).toBe(true);
      // Another change takes the live output waiting with it; so does a flush.
      output("e3");
      await vi.advanceTimersByTimeAsync(100);
      await store.update(retitle("renamed"));
      output("e4");
      await vi.advanceTimersByTimeAsync(100);
      await store.flush();
      expect(saved_events().slice(before + 1)).toEqual([["e1", "e2", "e3"], ["e1", "e2", "e3", "e4"]]);
    } finally {
      vi.useRealTimers();
    }
  });

  it("applies an event for a ready task and ignores payloads that are not events", async () => {
    const ready = normalize_snapshot(snapshot([task("t", { directory: "/w", workingDirectories: ["/w"], runs: [run_with("r", ["running"])] })]));
    const storage = new FakeStorage();
    storage.live = [{ runId: "r", memberId: "r-m0", stopping: false }];
    const { store } = await loaded_store(storage, ready);
    storage.handler!("noise");
    storage.handler!({ id: "e", taskId: "t", runId: "r", memberId: "r-m0", timestamp: "2026-01-01T00:00:01.000Z", kind: "completed", text: "" });
    await store.flush();
    const member = store.get_view().state!.tasks[0].runs[0].members[0];
    expect(member.status).toBe("completed");
    expect(storage.saves.at(-1)?.tasks[0].events).toHaveLength(1);
  });
});
