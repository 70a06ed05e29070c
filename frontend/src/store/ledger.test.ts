// @vitest-environment node
import { describe, expect, it } from "vitest";
import { append_events, deep_freeze, runtime_message_id, type ChatMessage, type EventList, type RuntimeEvent, type TaskRecord } from "../state";
import { run_with, snapshot, task } from "../test-support/snapshots";
import { DurableEventLedger, type DeltaTask } from "./ledger";

const event = (id: string, task_id = "t"): RuntimeEvent =>
  deep_freeze({ id, taskId: task_id, runId: "r", memberId: "m", timestamp: "", kind: "stdout", text: id });
const with_events = (events: EventList, extra: Partial<TaskRecord> = {}) => snapshot([task("t", { events, ...extra })]);
const without = (record: object, ...names: string[]) => Object.fromEntries(Object.entries(record).filter(([key]) => !names.includes(key)));
const sent_ids = (ledger: DurableEventLedger, events: EventList) =>
  ledger.prepare(with_events(events)).tasks[0].events.map((e) => e.id);

describe("DurableEventLedger.prepare", () => {
  const [a, b, c, d] = ["a", "b", "c", "d"].map((id) => event(id));

  it("sends a task never acknowledged with every event not remembered from history", () => {
    const ledger = new DurableEventLedger();
    ledger.loaded(null);
    ledger.remember([a]);
    expect(sent_ids(ledger, [a, b, c])).toEqual(["b", "c"]);
  });

  it("sends nothing for the very acknowledged list, and only the appended events of a longer one", () => {
    const ledger = new DurableEventLedger();
    const acked = with_events([a, b]);
    ledger.loaded(null);
    ledger.committed(acked);
    expect(ledger.prepare(acked).tasks[0].events).toEqual([]);
    expect(sent_ids(ledger, [a, b, c, d])).toEqual(["c", "d"]);
  });

  it("sends a replaced list only with events neither acknowledged nor durable", () => {
    const ledger = new DurableEventLedger();
    ledger.loaded(null);
    ledger.committed(with_events([a, b]));
    expect(sent_ids(ledger, [{ ...a }, { ...b }])).toEqual([]);
    expect(sent_ids(ledger, [{ ...b }, c])).toEqual(["c"]);
  });

  it("sends only what follows a loaded history, and a list that left it without the history's events", () => {
    const ledger = new DurableEventLedger();
    ledger.loaded(with_events([], { historyPending: true }));
    ledger.remember_history("t", [a, b]);
    expect(sent_ids(ledger, [a, b, c])).toEqual(["c"]);
    expect(sent_ids(ledger, [{ ...b }, c])).toEqual(["c"]);
    ledger.committed(with_events([a, b, c]));
    expect(sent_ids(ledger, [a, b, c, d])).toEqual(["d"]);
    expect(sent_ids(ledger, [{ ...a }, { ...c }, d])).toEqual(["d"]);
  });

  it("counts every event a prepared save sent as stored once it is acknowledged", () => {
    const ledger = new DurableEventLedger();
    ledger.loaded(null);
    for (const events of [[a, b], [c]]) {
      const saved = with_events(events);
      ledger.prepare_delta(saved);
      ledger.committed(saved);
    }
    expect(sent_ids(ledger, [a, b, c, d])).toEqual(["d"]);
  });

  it("never sends historyPending and sends a pending task without events", () => {
    const ledger = new DurableEventLedger();
    const summary = with_events([], { historyPending: true });
    ledger.loaded(summary);
    const sent = ledger.prepare(summary);
    expect(sent.tasks[0]).not.toHaveProperty("historyPending");
    expect(sent.tasks[0].events).toEqual([]);
    expect(sent.settings).toBe(summary.settings);
  });

  it("names a task that is the very record acknowledged by its id alone, in its place among the others", () => {
    const ledger = new DurableEventLedger();
    const kept = task("kept", { messages: [{ id: "m", role: "assistant", text: "a long reply", createdAt: "" }] });
    const summary = snapshot([kept, task("t", { events: [a] })]);
    ledger.loaded(summary);
    const changed = snapshot([task("t", { events: [a, b] }), kept]);
    // Its message list, as empty as the one stored, is named rather than sent.
    expect(ledger.prepare_delta(changed).tasks).toEqual([
      { ...without(changed.tasks[0], "messages"), events: [b], unchangedCollections: ["messages"] }, { id: "kept", unchanged: true },
    ]);
    // An equal record that is not the very one is sent, less the collections it shares with the stored one.
    expect(ledger.prepare_delta(snapshot([{ ...kept }])).tasks)
      .toEqual([{ ...without(kept, "messages", "runs"), events: [], unchangedCollections: ["messages", "runs"] }]);
  });

  it("names the collections the database holds instead of sending them, and a streaming reply's growth with them", () => {
    const ledger = new DurableEventLedger();
    const prompt: ChatMessage = { id: "p", role: "user", text: "go", createdAt: "" };
    const reply = (text: string, streaming: boolean): ChatMessage =>
      ({ id: runtime_message_id("r", "m", "0"), role: "assistant", text, createdAt: "", runId: "r", memberId: "m", streaming });
    const runs = [run_with("r", ["running"])];
    const summary = snapshot([task("t", { messages: [prompt], runs })]);
    ledger.loaded(summary);
    const sent = (messages: readonly ChatMessage[], events: readonly RuntimeEvent[]) => {
      const changed = snapshot([task("t", { messages, runs, events })]);
      const [prepared] = ledger.prepare_delta(changed).tasks;
      return { changed, prepared: prepared as DeltaTask };
    };
    // Growing while it streams: only the new events go, the stored messages and runs stay.
    for (const [messages, events] of [[[prompt, reply("a", true)], [a]], [[prompt, reply("ab", true)], [a, b]]] as const) {
      const { changed, prepared } = sent(messages, events);
      expect(prepared).not.toHaveProperty("messages");
      expect(prepared).not.toHaveProperty("runs");
      expect(prepared.unchangedCollections).toEqual(["messages", "runs"]);
      ledger.committed(changed);
    }
    // Finished, the reply is sent once; a save that failed sends it again.
    const finished = [prompt, reply("abc", false)];
    expect(sent(finished, [a, b, c]).prepared.messages).toEqual(finished);
    const { changed, prepared } = sent(finished, [a, b, c]);
    expect(prepared.messages).toEqual(finished);
    ledger.committed(changed);
    expect(sent(finished, [a, b, c, d]).prepared.unchangedCollections).toEqual(["messages", "runs"]);
    // A message that is not a streaming reply, or one taken away, is news.
    expect(sent([prompt], [a, b, c, d]).prepared.messages).toEqual([prompt]);
    expect(sent([{ ...prompt, text: "went" }, reply("abc", true)], [a, b, c, d]).prepared).toHaveProperty("messages");
  });

  // An event the database holds, come again in a later list: a live event
  // delivered twice, a trace read back after a reload, a history page. Each
  // step saves a list (or loads one); the last list is the one prepared.
  const live = (list: EventList, ...ids: string[]) => append_events(list, ids.map((id) => event(id)));
  const loaded_with = (events: EventList) => (ledger: DurableEventLedger) => ledger.loaded(with_events(events));
  const saved = (events: EventList) => (ledger: DurableEventLedger) => {
    const state = with_events(events);
    ledger.prepare_delta(state);
    ledger.committed(state);
  };
  const ab = live([a], "b");
  const abc = live(ab, "c");
  it.each<[string, ((ledger: DurableEventLedger) => void)[], EventList, string[]]>([
    ["live events after a save, and a copy of a saved one", [saved(ab)], live(ab, "c", "a"), ["c"]],
    ["a list grown apart from the saved one after its save", [saved(ab), saved(abc)], live(ab, "d", "c"), ["d"]],
    ["a replaced list after a save of live events", [saved(ab), saved(abc)], [{ ...c }, { ...b }, d], ["d"]],
    ["the first list again after a replaced one was saved", [saved(abc), saved([c, d])], live([a], "b", "e"), ["e"]],
    ["events left behind by two replaced lists", [saved(abc), saved([d]), saved([c])], [a, { ...b }, { ...d }], []],
    ["live events after a reload", [loaded_with([a, b])], live([a, b], "c", "b"), ["c"]],
    ["a trace read back after a reload, over a list grown live", [loaded_with([a]), saved(live([a], "b"))], [a, { ...b }, c], ["c"]],
    ["a replaced list after a reload", [loaded_with([a, b]), saved([c])], [{ ...a }, b, c, d], ["d"]],
  ])("sends only what the database lacks: %s", (_, steps, events, expected) => {
    const ledger = new DurableEventLedger();
    ledger.loaded(null);
    for (const step of steps) step(ledger);
    expect(sent_ids(ledger, events)).toEqual(expected);
  });

  it("forgets the events of a deleted task, so a task of that id sends them again", () => {
    const ledger = new DurableEventLedger();
    ledger.loaded(null);
    ledger.committed(with_events([a]));
    ledger.committed(snapshot([]));
    expect(sent_ids(ledger, [a])).toEqual(["a"]);
  });
});
