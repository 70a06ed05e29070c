// Whether a task already holds an event id, without scanning its events on
// every live event. Lists made by appending share one map from id to position
// with the list they grew from; a position is checked against the list asked
// about, and a mismatch (two lists that grew apart) falls back to a scan.

import { starts_with_events, type EventList } from "../state";

const positions_by_list = new WeakMap<EventList, Map<string, number>>();

function positions(events: EventList): Map<string, number> {
  let positions = positions_by_list.get(events);
  if (positions === undefined) {
    positions = new Map();
    events.forEach((event, index) => positions?.set(event.id, index));
    positions_by_list.set(events, positions);
  }
  return positions;
}

export function holds_event_id(events: EventList, id: string): boolean {
  const position = positions(events).get(id);
  if (position === undefined) return false;
  if (events.at(position)?.id === id) return true;
  return events.some((event) => event.id === id);
}

// The list each list was made from by appending, while both are held. Held
// weakly: a strong link would keep every earlier copy of a streaming task's
// events alive behind the newest one, a whole list per live event.
const appended_to = new WeakMap<EventList, WeakRef<EventList>>();

// Records that `grown` is `base` followed by the events from `base.length` on.
export function register_appended(base: EventList, grown: EventList): void {
  const shared = positions(base);
  for (let index = base.length; index < grown.length; index += 1) shared.set(grown.at(index)!.id, index);
  positions_by_list.set(grown, shared);
  appended_to.set(grown, new WeakRef(base));
}

// Links followed before comparing event by event.
const LINKS_FOLLOWED = 64;

// Whether `list` begins with the very events of `prefix`. A list a live event
// made from another is known to extend it, so a reader that goes on from an
// earlier list follows those links rather than comparing every event.
export function extends_events(prefix: EventList, list: EventList): boolean {
  let at: EventList | undefined = list;
  for (let link = 0; at !== undefined && at.length >= prefix.length && link < LINKS_FOLLOWED; link += 1) {
    if (at === prefix) return true;
    at = appended_to.get(at)?.deref();
  }
  return starts_with_events(list, prefix);
}
