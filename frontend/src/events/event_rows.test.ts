import { describe, expect, it } from "vitest";
import type { RuntimeEvent } from "../state";
import { compact_events, EventNames } from "./compact_events";
import { events_of_rows, type EventRow } from "./event_rows";

const base: RuntimeEvent = { id: "e1", taskId: "t", runId: "r", memberId: "m", timestamp: "2026-01-01T00:00:00.000Z", kind: "stdout", text: "{\"a\":1}" };
const names = ["t", "r", "m", "stdout", "completed", "failed", ""];

describe("history events read as rows", () => {
  // Each row beside the stored event it stands for.
  it.each<[string, EventRow, RuntimeEvent]>([
    ["a plain event", ["e1", 0, 1, 2, "2026-01-01T00:00:00.000Z", 3, "{\"a\":1}"], base],
    ["an exit code", ["e1", 0, 1, 2, "2026-01-01T00:00:00.000Z", 4, "{\"a\":1}", 0], { ...base, kind: "completed", exitCode: 0 }],
    ["an unknown exit code", ["e1", 0, 1, 2, "2026-01-01T00:00:00.000Z", 5, "{\"a\":1}", null], { ...base, kind: "failed", exitCode: null }],
    ["empty names", ["", 6, 6, 6, "", 6, ""], { id: "", taskId: "", runId: "", memberId: "", timestamp: "", kind: "" as RuntimeEvent["kind"], text: "" }],
    ["an event of another shape", { ...base, runId: 7 } as unknown as RuntimeEvent, { ...base, runId: 7 } as unknown as RuntimeEvent],
    ["an event with a field of its own", { ...base, origin: "import" } as RuntimeEvent, { ...base, origin: "import" } as RuntimeEvent],
  ])("rebuilds %s as the page kept it before, member for member and in order", (_name, row, stored) => {
    const [event] = events_of_rows({ rows: [row], names }, new EventNames());
    const [before] = compact_events([stored], new EventNames());
    expect(event).toStrictEqual(before);
    expect(JSON.stringify(event)).toBe(JSON.stringify(before));
  });

  it("takes each row's names from its own page", () => {
    const shared = new EventNames();
    const first = events_of_rows({ rows: [["a", 0, 1, 2, "", 3, ""]], names: ["t", "r1", "m", "stdout"] }, shared);
    const second = events_of_rows({ rows: [["b", 1, 0, 2, "", 3, ""]], names: ["r2", "t", "m", "stdout"] }, shared);
    expect([...first, ...second].map((event) => [event.taskId, event.runId])).toEqual([["t", "r1"], ["t", "r2"]]);
  });
});
