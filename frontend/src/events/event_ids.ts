// Whether a task already holds an event id, without scanning its events on
// every live event. Lists made by appending share one map from id to position
// with the list they grew from; a position is checked against the list asked
// about, and a mismatch (two lists that grew apart) falls back to a scan.

import type { RuntimeEvent } from "../state";

const positions_by_list = new WeakMap<readonly RuntimeEvent[], Map<string, number>>();

function positions(events: readonly RuntimeEvent[]): Map<string, number> {
  let positions = positions_by_list.get(events);
  if (positions === undefined) {
    positions = new Map();
    events.forEach((event, index) => positions?.set(event.id, index));
    positions_by_list.set(events, positions);
  }
  return positions;
}

export function holds_event_id(events: readonly RuntimeEvent[], id: string): boolean {
  const position = positions(events).get(id);
  if (position === undefined) return false;
  if (events[position]?.id === id) return true;
  return events.some((event) => event.id === id);
}

// Records that `grown` is `base` followed by the events from `base.length` on.
export function register_appended(base: readonly RuntimeEvent[], grown: readonly RuntimeEvent[]): void {
  const shared = positions(base);
  for (let index = base.length; index < grown.length; index += 1) shared.set(grown[index].id, index);
  positions_by_list.set(grown, shared);
}

// Records the event just pushed onto a list registered as grown by appending.
export function register_pushed(events: readonly RuntimeEvent[]): void {
  const index = events.length - 1;
  positions(events).set(events[index].id, index);
}
