// A task's events as the snapshots hold them. A streaming task's list grows
// by appending, and every snapshot holds a list that is the start of the
// next one's: the lists made by appending share one store of events, and each
// reads only up to its own length. So a live event costs one small record
// instead of a copy of every event before it (tens of thousands in a long
// task), and an older snapshot never sees the events added after it.
//
// A plain array is an event list too: lists read back from storage or made
// by a transform stay arrays until something is appended to them.
//
// Each store indexes its events' ids, so a live event's duplicate (an event
// delivered twice, or read back from a trace after a reload) is found at
// once, and one store makes its lists known to begin with the list it was
// copied from.

import { EventIdIndex } from "./event_id_index";
import type { RuntimeEvent } from "./snapshot";

type Each<T> = (event: RuntimeEvent, index: number) => T;

// What readers of a task's events may use: the reading half of an array.
export interface EventList extends Iterable<RuntimeEvent> {
  readonly length: number;
  at(index: number): RuntimeEvent | undefined;
  slice(start?: number, end?: number): RuntimeEvent[];
  map<T>(each: Each<T>): T[];
  filter(keep: Each<unknown>): RuntimeEvent[];
  some(test: Each<unknown>): boolean;
  every(test: Each<unknown>): boolean;
  forEach(each: Each<void>): void;
  find(test: Each<unknown>): RuntimeEvent | undefined;
  findIndex(test: Each<unknown>): number;
}

function place(index: number, length: number, fallback: number): number {
  if (index === undefined || Number.isNaN(index)) return fallback;
  const whole = Math.trunc(index);
  return whole < 0 ? Math.max(0, length + whole) : Math.min(whole, length);
}

// Reads the store up to a length. The one result it hands out is filled
// again by each step, as loops and spreads read it at once: a pass over a
// long list then makes no object per event.
class EventsIterator implements Iterator<RuntimeEvent> {
  private index = 0;
  private readonly result: { done: boolean; value: RuntimeEvent | undefined } = { done: false, value: undefined };

  constructor(private readonly store: readonly RuntimeEvent[], private readonly length: number) {}

  next(): IteratorResult<RuntimeEvent> {
    const result = this.result;
    if (this.index < this.length) result.value = this.store[this.index++];
    else {
      result.done = true;
      result.value = undefined;
    }
    return result as IteratorResult<RuntimeEvent>;
  }
}

// The id index of each plain array asked about, kept as long as the array.
const plain_indexes = new WeakMap<readonly RuntimeEvent[], EventIdIndex>();

// The events of the lists appended from one start, only ever pushed onto,
// with their ids indexed. `origin` is the list the store began as a copy of,
// held weakly: a strong link would keep every earlier list alive.
class SharedStore {
  readonly events: RuntimeEvent[];
  readonly ids: EventIdIndex;
  readonly origin: WeakRef<EventList>;

  constructor(origin: EventList) {
    this.events = origin.slice();
    this.origin = new WeakRef(origin);
    // A plain array's index holds the very positions of the copy: it is taken
    // over rather than built twice (a long history's is megabytes).
    const taken = plain_indexes.get(origin as readonly RuntimeEvent[]);
    plain_indexes.delete(origin as readonly RuntimeEvent[]);
    this.ids = taken ?? new EventIdIndex();
    this.ids.index(this.events);
  }

  push(added: readonly RuntimeEvent[]): void {
    for (const event of added) this.events.push(event);
    this.ids.index(this.events);
  }
}

class AppendedEvents implements EventList {
  // Shared by every list appended from the same start.
  readonly #shared: SharedStore;
  readonly #store: RuntimeEvent[];
  readonly #length: number;

  private constructor(shared: SharedStore) {
    this.#shared = shared;
    this.#store = shared.events;
    this.#length = shared.events.length;
  }

  // Onto the shared store when `list` is its newest list (pushing changes
  // no list that exists), else onto a copy of `list`: a list that two
  // changes each appended to grows apart once.
  static append(list: EventList, added: readonly RuntimeEvent[]): EventList {
    if (added.length === 0) return list;
    const shared = list instanceof AppendedEvents && list.#length === list.#store.length ? list.#shared : new SharedStore(list);
    shared.push(added);
    return new AppendedEvents(shared);
  }

  static position_of(list: EventList, id: string): number {
    if (list instanceof AppendedEvents) {
      const position = list.#shared.ids.position(list.#store, id);
      return position < list.#length ? position : -1;
    }
    const events = list as readonly RuntimeEvent[];
    let ids = plain_indexes.get(events);
    if (ids === undefined) {
      ids = new EventIdIndex();
      plain_indexes.set(events, ids);
    }
    ids.index(events);
    return ids.position(events, id);
  }

  // Whether `list` is known to begin with `prefix` without comparing their
  // events: a list of the same store no longer than it, or one it was
  // copied from, or one of those's.
  static known_to_extend(prefix: EventList, list: EventList): boolean {
    let at: EventList | undefined = list;
    for (let link = 0; at !== undefined && at.length >= prefix.length && link < LINKS_FOLLOWED; link += 1) {
      if (at === prefix) return true;
      if (!(at instanceof AppendedEvents)) return false;
      if (prefix instanceof AppendedEvents && prefix.#shared === at.#shared) return true;
      at = at.#shared.origin.deref();
    }
    return false;
  }

  get length(): number {
    return this.#length;
  }

  at(index: number): RuntimeEvent | undefined {
    const at = index < 0 ? index + this.#length : index;
    return at >= 0 && at < this.#length ? this.#store[at] : undefined;
  }

  slice(start?: number, end?: number): RuntimeEvent[] {
    const length = this.#length;
    return this.#store.slice(place(start ?? 0, length, 0), place(end ?? length, length, length));
  }

  map<T>(each: Each<T>): T[] {
    const store = this.#store;
    const mapped = new Array<T>(this.#length);
    for (let index = 0; index < this.#length; index += 1) mapped[index] = each(store[index], index);
    return mapped;
  }

  filter(keep: Each<unknown>): RuntimeEvent[] {
    const store = this.#store;
    const kept: RuntimeEvent[] = [];
    for (let index = 0; index < this.#length; index += 1) if (keep(store[index], index)) kept.push(store[index]);
    return kept;
  }

  some(test: Each<unknown>): boolean {
    return this.findIndex(test) >= 0;
  }

  every(test: Each<unknown>): boolean {
    return this.findIndex((event, index) => !test(event, index)) < 0;
  }

  forEach(each: Each<void>): void {
    const store = this.#store;
    for (let index = 0; index < this.#length; index += 1) each(store[index], index);
  }

  find(test: Each<unknown>): RuntimeEvent | undefined {
    const at = this.findIndex(test);
    return at < 0 ? undefined : this.#store[at];
  }

  findIndex(test: Each<unknown>): number {
    const store = this.#store;
    for (let index = 0; index < this.#length; index += 1) if (test(store[index], index)) return index;
    return -1;
  }

  [Symbol.iterator](): Iterator<RuntimeEvent> {
    return new EventsIterator(this.#store, this.#length);
  }

  // Saved and compared as the array of its events.
  toJSON(): RuntimeEvent[] {
    return this.slice();
  }
}

// Copies followed before comparing event by event.
const LINKS_FOLLOWED = 64;

// `list` followed by `added`; `list` itself when nothing is added.
export function append_events(list: EventList, added: readonly RuntimeEvent[]): EventList {
  return AppendedEvents.append(list, added);
}

// Whether `list` holds an event of that id.
export function holds_event_id(list: EventList, id: string): boolean {
  return AppendedEvents.position_of(list, id) >= 0;
}

// Whether `list` begins with the very events of `prefix`. Lists appended
// from one start, or from a copy of the other, are answered at once.
export function starts_with_events(list: EventList, prefix: EventList): boolean {
  if (prefix === list) return true;
  if (prefix.length > list.length) return false;
  if (AppendedEvents.known_to_extend(prefix, list)) return true;
  for (let index = prefix.length - 1; index >= 0; index -= 1) if (prefix.at(index) !== list.at(index)) return false;
  return true;
}
