import { describe, expect, it } from "vitest";
import type { ChatMessage, RuntimeEvent } from "../state";
import { GrownText, grown_text_of, note_grown_text } from "../text/grown_text";
import { run_with, snapshot, task } from "../test-support/snapshots";
import type { EventPageAnswer, WorkspaceCommands } from "../shell/workspace_commands";
import { FORMER_PREVIEW_KEY, PREVIEW_KEY, preview_storage } from "./preview_storage";
import { desktop_storage } from "./storage";
import { deferred, settle } from "../test-support/storage";
import { FakeNativeIpc } from "../test-support/fake_ipc";
import { BODY_PART_BYTES, create_native_bridge } from "../shell/native_bridge";
import { workspace_commands } from "../shell/workspace_commands";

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
        sent.push(JSON.parse([...state].join("")));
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

  it("sends replies grown by appending with their texts as they are, and keeps the replies' records as they were", async () => {
    const grown_reply = (id: string, pieces: readonly string[], streaming = false) => {
      const grown = pieces.reduce((text, piece) => text.grow(piece), GrownText.EMPTY);
      const reply: ChatMessage = { id, role: "assistant", text: grown.text, createdAt: "", runId: "r", memberId: "m", streaming };
      note_grown_text(reply, grown);
      return reply;
    };
    const reply = grown_reply("runtime:r:m:stdout", ["line one\n", "", "line \"two\"\n", "ü\n"]);
    const plain: ChatMessage = { ...reply, id: "plain" };
    // Texts that look like what stands in for a grown text while the save is written.
    const others = [grown_reply("other", ["\u0000x:0\u0000", "😀"]), grown_reply("live", ["still going"], true), grown_reply("empty", [])];
    let sent = "";
    const storage = desktop_storage(commands({ load_workspace_summary: async () => null, save_state_delta: async (state) => void (sent = [...state].join("")) }));
    await storage.load_summary();
    const saved = snapshot([task("t", { messages: [reply, plain] }), task("u", { messages: others })]);
    await storage.save_snapshot_delta(saved);
    expect(sent).toBe(JSON.stringify(saved));
    expect(saved.tasks[0].messages).toEqual([reply, plain]);
    expect(grown_text_of(saved.tasks[0].messages[0])?.text).toBe(reply.text);
  });

  // A long reply's save crosses the bridge a bounded part at a time, and
  // the shell is handed the whole save only once every part came.
  describe("through the bridge", () => {
    const long_reply = () => {
      let grown = GrownText.EMPTY;
      for (let n = 0; n < 6000; n += 1) grown = grown.grow(`line ${n} "quoted" \\ ü 😀 ${"x".repeat(n % 300)}\n`);
      const reply: ChatMessage = { id: "runtime:r:m:stdout", role: "assistant", text: grown.text, createdAt: "", runId: "r", memberId: "m", streaming: false };
      note_grown_text(reply, grown);
      return reply;
    };

    async function bridged(ipc: FakeNativeIpc) {
      const storage = desktop_storage(workspace_commands(create_native_bridge(ipc.answer("load_workspace_summary", null).answer("save_state_delta", null))));
      await storage.load_summary();
      return storage;
    }

    it("sends a long reply's save in bounded parts, whole and in order", async () => {
      const ipc = new FakeNativeIpc();
      const storage = await bridged(ipc);
      const saved = snapshot([task("t", { events: [event("a")], messages: [long_reply()] })]);
      await storage.save_snapshot_delta(saved);
      expect(ipc.parts.length).toBeGreaterThan(4);
      expect(Math.max(...ipc.parts)).toBeLessThanOrEqual(BODY_PART_BYTES);
      expect(ipc.calls_of("save_state_delta")).toEqual([JSON.parse(JSON.stringify({ state: saved }))]);
    });

    it("loses nothing when a part fails: no save is made, and the next one sends it all", async () => {
      const ipc = new FakeNativeIpc().fail_part(2, "lost");
      const storage = await bridged(ipc);
      const saved = snapshot([task("t", { events: [event("a")], messages: [long_reply()] })]);
      await expect(storage.save_snapshot_delta(saved)).rejects.toBe("lost");
      expect(ipc.calls_of("save_state_delta")).toEqual([]);
      await storage.save_snapshot_delta(saved);
      expect(ipc.calls_of("save_state_delta")).toEqual([JSON.parse(JSON.stringify({ state: saved }))]);
    });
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
