// History events as the page keeps them while their task is loaded. A task's
// stored events repeat a few names (the task, each run and member, the kinds)
// tens of thousands of times, and read from a page each is a string of its
// own; each event also comes as an object whose last field is kept out of
// line. Remade with one string per name and every field in the object, an
// event takes about a quarter less of the page's memory: a long history
// holds it for as long as the task is open.

import type { RuntimeEvent } from "../state";

// The fields an event holds; one holding anything else is kept as it came.
const FIELDS = new Set(["id", "taskId", "runId", "memberId", "timestamp", "kind", "text", "exitCode"]);

function known_shape(event: RuntimeEvent): boolean {
  for (const key in event) {
    if (!FIELDS.has(key)) return false;
  }
  return true;
}

// Where an event's repeated names are taken from: the one string kept for each.
// An event's time is taken from the event before when it is the same: the
// lines an agent prints at once are read together and stamped alike.
export interface NameSource {
  of<T>(value: T): T;
  time(timestamp: string): string;
}

// One string per repeated name, for the events of one history read.
export class EventNames implements NameSource {
  private readonly names = new Map<string, string>();
  private last_time = "";

  of<T>(value: T): T {
    if (typeof value !== "string") return value;
    const known = this.names.get(value);
    if (known !== undefined) return known as T;
    this.names.set(value, value);
    return value;
  }

  time(timestamp: string): string {
    if (timestamp !== this.last_time) this.last_time = timestamp;
    return this.last_time;
  }
}

export function compact_event(event: RuntimeEvent, names: NameSource): RuntimeEvent {
  if (!known_shape(event)) return event;
  // One literal per shape, so that every field is in the object itself.
  return event.exitCode === undefined
    ? {
      id: event.id, taskId: names.of(event.taskId), runId: names.of(event.runId), memberId: names.of(event.memberId),
      timestamp: names.time(event.timestamp), kind: names.of(event.kind), text: event.text,
    }
    : {
      id: event.id, taskId: names.of(event.taskId), runId: names.of(event.runId), memberId: names.of(event.memberId),
      timestamp: names.time(event.timestamp), kind: names.of(event.kind), text: event.text, exitCode: event.exitCode,
    };
}

export function compact_events(events: readonly RuntimeEvent[], names: EventNames): RuntimeEvent[] {
  return events.map((event) => compact_event(event, names));
}
