// @vitest-environment node
import { describe, expect, it } from "vitest";
import { deep_freeze, type RuntimeEvent, type TaskRecord } from "../state";
import { snapshot, task } from "../state/test_snapshots";
import { DurableEventLedger } from "./ledger";

const event = (id: string, task_id = "t"): RuntimeEvent =>
  deep_freeze({ id, taskId: task_id, runId: "r", memberId: "m", timestamp: "", kind: "stdout", text: id });
const with_events = (events: readonly RuntimeEvent[], extra: Partial<TaskRecord> = {}) => snapshot([task("t", { events, ...extra })]);
const sent_ids = (ledger: DurableEventLedger, events: readonly RuntimeEvent[]) =>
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
    expect(ledger.prepare_delta(changed).tasks).toEqual([{ ...changed.tasks[0], events: [b] }, { id: "kept", unchanged: true }]);
    // An equal record that is not the very one is sent whole.
    expect(ledger.prepare_delta(snapshot([{ ...kept }])).tasks).toEqual([{ ...kept, events: [] }]);
  });

  it("forgets the events of a deleted task, so a task of that id sends them again", () => {
    const ledger = new DurableEventLedger();
    ledger.loaded(null);
    ledger.committed(with_events([a]));
    ledger.committed(snapshot([]));
    expect(sent_ids(ledger, [a])).toEqual(["a"]);
  });
});
