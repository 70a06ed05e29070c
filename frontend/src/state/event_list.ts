// A task's events as the snapshots hold them. A streaming task's list grows
// by appending, and every snapshot holds a list that is the start of the
// next one's: the lists made by appending share one store of events, and each
// reads only up to its own length. So a live event costs one small record
// instead of a copy of every event before it (tens of thousands in a long
// task), and an older snapshot never sees the events added after it.
//
// A plain array is an event list too: lists read back from storage or made
// by a transform stay arrays until something is appended to them.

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

class AppendedEvents implements EventList {
  // Shared by every list appended from the same start; only ever pushed onto.
  readonly #store: RuntimeEvent[];
  readonly #length: number;

  private constructor(store: RuntimeEvent[], length: number) {
    this.#store = store;
    this.#length = length;
  }

  // Onto the shared store when `list` is its newest list (pushing changes
  // no list that exists), else onto a copy of `list`: a list that two
  // changes each appended to grows apart once.
  static append(list: EventList, added: readonly RuntimeEvent[]): EventList {
    if (added.length === 0) return list;
    let store: RuntimeEvent[];
    if (list instanceof AppendedEvents && list.#length === list.#store.length) store = list.#store;
    else store = list.slice();
    for (const event of added) store.push(event);
    return new AppendedEvents(store, store.length);
  }

  static same_store(prefix: EventList, list: EventList): boolean {
    return prefix instanceof AppendedEvents && list instanceof AppendedEvents && prefix.#store === list.#store;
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

// `list` followed by `added`; `list` itself when nothing is added.
export function append_events(list: EventList, added: readonly RuntimeEvent[]): EventList {
  return AppendedEvents.append(list, added);
}

// Whether `list` begins with the very events of `prefix`. Lists appended
// from one start are answered at once.
export function starts_with_events(list: EventList, prefix: EventList): boolean {
  if (prefix === list) return true;
  if (prefix.length > list.length) return false;
  if (AppendedEvents.same_store(prefix, list)) return true;
  for (let index = prefix.length - 1; index >= 0; index -= 1) if (prefix.at(index) !== list.at(index)) return false;
  return true;
}
