import { describe, expect, it } from "vitest";
import type { ChatMessage, RuntimeEvent } from "../state";
import { GrownText, grown_text_of, note_grown_text } from "../text/grown_text";
import { run_with, snapshot, task } from "../test-support/snapshots";
import type { EventPageAnswer, WorkspaceCommands } from "../shell/workspace_commands";
import { FORMER_PREVIEW_KEY, PREVIEW_KEY, preview_storage } from "./preview_storage";
import { desktop_storage } from "./storage";
import { deferred, settle } from "../test-support/storage";

const event = (id: string): RuntimeEvent => ({ id, taskId: "t", runId: "r", memberId: "m", timestamp: "", kind: "stdout", text: id });

function commands(overrides: Partial<WorkspaceCommands>): WorkspaceCommands {
  const unused = () => Promise.reject(new Error("not expected"));
  return {
    load_workspace_summary: unused, load_task_event_rows: unused, save_state_delta: unused, load_trace_events: unused,
    active_runtime_turns: unused, listen_runtime_events: unused, ...overrides,
  };
}

describe("desktop history pages", () => {
  function paged(pages: EventPageAnswer<RuntimeEvent>[]) {
    const calls: [number, number | null][] = [];
    const storage = desktop_storage(commands({
      // Events of any shape come as their objects among the rows.
      load_task_event_rows: async (_task: string, after: number, through: number | null) => {
        calls.push([after, through]);
        const { events, ...page } = pages.shift()!;
        return { ...page, rows: events, names: [] };
      },
    }));
    return { storage, calls };
  }

  it("follows the cursor and keeps the boundary the first page fixed", async () => {
    const { storage, calls } = paged([
      { events: [event("a")], through: 7, next: 3 },
      { events: [event("b")], through: 7, next: 5 },
      { events: [event("c")], through: 7, next: null },
    ]);
    const events = await storage.load_task_history("t", new AbortController().signal);
    expect(events.map((e) => e.id)).toEqual(["a", "b", "c"]);
    expect(calls).toEqual([[-1, null], [3, 7], [5, 7]]);
  });

  it("asks for the next page before the last one is handed on", async () => {
    const { storage, calls } = paged([
      { events: [event("a")], through: 7, next: 3 },
      { events: [event("b")], through: 7, next: null },
    ]);
    const handed: [string[], number][] = [];
    await storage.load_task_history("t", new AbortController().signal, (page) => handed.push([page.map((e) => e.id), calls.length]));
    expect(handed).toEqual([[["a"], 2], [["b"], 2]]);
  });

  // The pages answered while the task's frame is painted were read in that
  // frame's time, which its paint had mostly taken.
  it("reads the first page at once and the others once they are due", async () => {
    const { storage, calls } = paged([
      { events: [event("a")], through: 7, next: 3 },
      { events: [event("b")], through: 7, next: null },
    ]);
    const due = deferred();
    const handed: string[] = [];
    const loaded = storage.load_task_history("t", new AbortController().signal, (page) => handed.push(...page.map((e) => e.id)), due.promise);
    await settle();
    expect(calls).toEqual([[-1, null], [3, 7]]);
    expect(handed).toEqual(["a"]);
    due.resolve();
    expect((await loaded).map((e) => e.id)).toEqual(["a", "b"]);
  });

  it("fails when the cursor does not advance, and stops when cancelled", async () => {
    const { storage } = paged([{ events: [], through: 7, next: 3 }, { events: [], through: 7, next: 3 }]);
    await expect(storage.load_task_history("t", new AbortController().signal)).rejects.toThrow("History pagination cursor did not advance");
    const abort = new AbortController();
    abort.abort();
    await expect(paged([]).storage.load_task_history("t", abort.signal)).rejects.toThrow("Cancelled");
  });
});

describe("desktop saves", () => {
  it("never runs two saves at once and sends only events not yet stored", async () => {
    const gates = [deferred(), deferred()];
    const sent: unknown[] = [];
    let in_flight = 0;
    const storage = desktop_storage(commands({
      load_workspace_summary: async () => null,
      save_state_delta: async (state) => {
        in_flight += 1;
        expect(in_flight).toBe(1);
        sent.push(state);
        await gates[sent.length - 1].promise;
        in_flight -= 1;
      },
    }));
    await storage.load_summary();
    const first = snapshot([task("t", { events: [event("a")] })]);
    const second = snapshot([task("t", { events: [...first.tasks[0].events, event("b")] })]);
    const saves = [storage.save_snapshot_delta(first), storage.save_snapshot_delta(second)];
    await settle();
    expect(sent).toHaveLength(1);
    gates[0].resolve();
    await settle();
    gates[1].resolve();
    await Promise.all(saves);
    expect(sent.map((s) => (s as typeof first).tasks[0].events.map((e) => e.id))).toEqual([["a"], ["b"]]);
  });

  it("sends a reply grown by appending with its text as it is, and keeps the reply's record as it was", async () => {
    let grown = GrownText.EMPTY;
    for (const piece of ["line one\n", "", "line \"two\"\n", "ü\n"]) grown = grown.grow(piece);
    const reply: ChatMessage = { id: "runtime:r:m:stdout", role: "assistant", text: grown.text, createdAt: "", runId: "r", memberId: "m", streaming: false };
    note_grown_text(reply, grown);
    const plain: ChatMessage = { ...reply, id: "plain" };
    let sent: unknown;
    const storage = desktop_storage(commands({ load_workspace_summary: async () => null, save_state_delta: async (state) => void (sent = state) }));
    await storage.load_summary();
    const saved = snapshot([task("t", { messages: [reply, plain] })]);
    await storage.save_snapshot_delta(saved);
    expect(JSON.parse(JSON.stringify(sent))).toEqual(JSON.parse(JSON.stringify(saved)));
    expect(saved.tasks[0].messages).toEqual([reply, plain]);
    expect(grown_text_of(saved.tasks[0].messages[0])).toBe(grown);
  });

  it("asks traces for every member of every run of real tasks, with the event ids each task holds", async () => {
    let asked: unknown;
    const storage = desktop_storage(commands({ load_trace_events: async (refs, known) => ((asked = { refs, known }), []) }));
    await storage.load_trace_events(snapshot([task("t", { runs: [run_with("r", ["running", "completed"])], events: [event("a")] }), task("d", { demo: true, runs: [run_with("x", ["completed"])] })]));
    expect(asked).toEqual({
      refs: [{ taskId: "t", runId: "r", memberId: "r-m0" }, { taskId: "t", runId: "r", memberId: "r-m1" }],
      known: { t: ["a"] },
    });
  });
});

describe("the browser preview's storage", () => {
  const v1 = JSON.stringify({ version: 1, tasks: [] });

  it("takes the former key over once, with its backup", async () => {
    localStorage.clear();
    localStorage.setItem(FORMER_PREVIEW_KEY, v1);
    localStorage.setItem(`${FORMER_PREVIEW_KEY}.backup`, "old");
    expect(await preview_storage(localStorage).load_summary()).toEqual({ version: 1, tasks: [] });
    expect(localStorage.getItem(PREVIEW_KEY)).toBe(v1);
    expect(localStorage.getItem(`${PREVIEW_KEY}.backup`)).toBe("old");
  });

  it("backs up a version 1 text once before the first version 2 write", async () => {
    localStorage.clear();
    localStorage.setItem(PREVIEW_KEY, v1);
    const storage = preview_storage(localStorage);
    const workspace = snapshot([]);
    await storage.save_snapshot_delta(workspace);
    await storage.save_snapshot_delta(workspace);
    expect(localStorage.getItem(`${PREVIEW_KEY}.backup`)).toBe(v1);
    expect(JSON.parse(localStorage.getItem(PREVIEW_KEY)!)).toEqual(workspace);
  });

  it("says that browser storage is full and keeps the stored text when a write is refused", async () => {
    localStorage.clear();
    localStorage.setItem(PREVIEW_KEY, "kept");
    const full: Storage = Object.create(localStorage) as Storage;
    const refusing = {
      getItem: (key: string) => localStorage.getItem(key),
      setItem: () => {
        throw new DOMException("quota", "QuotaExceededError");
      },
    };
    Object.assign(full, refusing);
    await expect(preview_storage(full).save_snapshot_delta(snapshot([]))).rejects.toThrow("Browser storage is full");
    expect(localStorage.getItem(PREVIEW_KEY)).toBe("kept");
  });
});
