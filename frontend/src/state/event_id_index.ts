// Where an event id first sits in a list of events, without scanning the list
// on every live event. An open-addressed table of positions in a typed array,
// probed by a hash of the id and confirmed against the event found there:
// 8 to 16 bytes an event, where a Map from id to position kept about fifty in
// the engine's heap, which the engine grows in proportion to what is live.

import type { RuntimeEvent } from "./snapshot";

const FIRST_SLOTS = 16;

// Hashes the id's text; an event stored without a text id (a damaged file)
// is hashed as its value reads, and still found by its very value.
function hash_of(value: string): number {
  const id = typeof value === "string" ? value : String(value);
  let hash = 0x811c9dc5;
  for (let index = 0; index < id.length; index += 1) hash = Math.imul(hash ^ id.charCodeAt(index), 0x01000193);
  return hash >>> 0;
}

export class EventIdIndex {
  // Each slot holds a position + 1, or 0 when empty; at most half are filled.
  private slots = new Int32Array(FIRST_SLOTS);
  // The positions indexed: every one below it.
  private count = 0;

  // Indexes the events of `events` after those it indexed before: a list
  // only ever grows at its end.
  index(events: readonly RuntimeEvent[]): void {
    for (let position = this.count; position < events.length; position += 1) {
      if ((position + 1) * 2 > this.slots.length) this.grow(events);
      this.place(events[position].id, position);
      this.count = position + 1;
    }
  }

  // The first position of `id` among `events`, or -1. A later duplicate of
  // an id sits further along its probe sequence than the first.
  position(events: readonly RuntimeEvent[], id: string): number {
    const mask = this.slots.length - 1;
    for (let slot = hash_of(id) & mask; this.slots[slot] !== 0; slot = (slot + 1) & mask) {
      const position = this.slots[slot] - 1;
      if (events[position].id === id) return position;
    }
    return -1;
  }

  private place(id: string, position: number): void {
    const mask = this.slots.length - 1;
    let slot = hash_of(id) & mask;
    while (this.slots[slot] !== 0) slot = (slot + 1) & mask;
    this.slots[slot] = position + 1;
  }

  // Positions are placed again in their order, so a first one stays first.
  private grow(events: readonly RuntimeEvent[]): void {
    const old = this.slots;
    this.slots = new Int32Array(old.length * 2);
    const positions = old.filter((slot) => slot !== 0).sort();
    for (const slot of positions) this.place(events[slot - 1].id, slot - 1);
  }
}
