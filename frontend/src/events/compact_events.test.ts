import { describe, expect, it } from "vitest";
import type { RuntimeEvent } from "../state";
import { compact_events, EventNames } from "./compact_events";

const base: RuntimeEvent = { id: "e1", taskId: "t", runId: "r", memberId: "m", timestamp: "2026-01-01T00:00:00.000Z", kind: "stdout", text: "{}" };

describe("compact history events", () => {
  it.each([
    ["a plain event", base],
    ["an exit code", { ...base, kind: "completed" as const, exitCode: 0 }],
    ["an unknown exit code", { ...base, kind: "failed" as const, exitCode: null }],
    ["a field that is not text", { ...base, runId: 7 } as unknown as RuntimeEvent],
  ])("keeps every field of %s", (_name, event) => {
    const [compact] = compact_events([event], new EventNames());
    expect(compact).toEqual(event);
  });

  it("keeps each event's own time, the same as the one before or another", () => {
    const times = ["2026-01-01T00:00:00.001Z", "2026-01-01T00:00:00.001Z", "2026-01-01T00:00:00.002Z", "", "2026-01-01T00:00:00.001Z"];
    const events = times.map((timestamp, index) => ({ ...base, id: `e${index}`, timestamp }));
    expect(compact_events(events, new EventNames()).map((event) => event.timestamp)).toEqual(times);
  });

  it("keeps an event with a field it does not know as it came", () => {
    const event = { ...base, origin: "import" } as RuntimeEvent;
    expect(compact_events([event], new EventNames())[0]).toBe(event);
  });
});
