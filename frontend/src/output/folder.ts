// What one adapter's grouping offers the walk: folding a member's stdout
// record into its groups (false leaves the entry as a plain one), hearing of
// the member's other events, and showing what it held back once the walk ends
// (or telling what that would be, for a walk that goes on).

import type { JsonObject } from "../state";
import type { TraceEntry } from "./trace_types";

export interface Folder {
  fold(entry: TraceEntry, record: JsonObject, member: string): boolean;
  // A lifecycle or stderr entry of the member, before the run's end closes
  // its groups.
  other_event(entry: TraceEntry, member: string): void;
  finish(): void;
  // What `finish` would show, by slot, while the walk may still go on.
  held_starts(): Iterable<readonly [number, TraceEntry]>;
}
