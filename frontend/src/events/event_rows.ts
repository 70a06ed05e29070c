// A history page's events as the native side writes them for the page: each
// event a row of its values in the order the page keeps them, [id, task, run,
// member, timestamp, kind, text] and the exit code when it has one, the task,
// run, member and kind as indexes into the page's names; an event of any
// other shape comes as its object. Rebuilt here into the events the page keeps
// (compact_events.ts), so that a long history's repeated names cross once a
// page and are never parsed into a string per event.

import type { RuntimeEvent } from "../state";
import { compact_event, type EventNames } from "./compact_events";

export type EventRow = readonly unknown[] | RuntimeEvent;

export interface EventRows {
  readonly rows: readonly EventRow[];
  readonly names: readonly string[];
}

export function events_of_rows(page: EventRows, names: EventNames): RuntimeEvent[] {
  const known = page.names.map((name) => names.of(name));
  return page.rows.map((row) => {
    if (!Array.isArray(row)) return compact_event(row as RuntimeEvent, names);
    const values = row as readonly unknown[];
    // The same literals as compact_event's, so that every event has one of its two shapes.
    return (values.length === 7
      ? {
        id: values[0], taskId: known[values[1] as number], runId: known[values[2] as number], memberId: known[values[3] as number],
        timestamp: names.time(values[4] as string), kind: known[values[5] as number], text: values[6],
      }
      : {
        id: values[0], taskId: known[values[1] as number], runId: known[values[2] as number], memberId: known[values[3] as number],
        timestamp: names.time(values[4] as string), kind: known[values[5] as number], text: values[6], exitCode: values[7],
      }) as RuntimeEvent;
  });
}
