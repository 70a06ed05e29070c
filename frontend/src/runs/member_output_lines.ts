// A running member's whole stdout lines as JSON objects: the trace joins
// lines that arrived split over several events before they are read here.

import { starts_with_events, type EventList, type JsonObject, type RunMember, type TaskRecord, type TaskRun } from "../state";
import { build_entries, type TraceEntry } from "../trace";

export function parse_object(text: string): JsonObject | undefined {
  if (!text.trimStart().startsWith("{")) return undefined;
  try {
    const value: unknown = JSON.parse(text);
    return value !== null && typeof value === "object" && !Array.isArray(value) ? (value as JsonObject) : undefined;
  } catch {
    return undefined;
  }
}

export interface StdoutObject {
  readonly memberId: string;
  readonly line: JsonObject;
}

// One run's reading of an event list: every object, and those of the lines
// that were over at `closed_events`, which no later event can change.
interface Scan {
  readonly events: EventList;
  readonly adapters: string;
  readonly lines: readonly StdoutObject[];
  readonly closed_events: number;
  readonly closed_lines: readonly StdoutObject[];
}

// Each event list is read once per run, whoever asks. A live event makes a new
// list that extends the last one, so only the events after the last finished
// line are read again (the one before that is kept per run).
const by_events = new WeakMap<EventList, Map<string, Scan>>();
const last_scans = new Map<string, Scan>();
const LAST_SCANS_KEPT = 64;

function run_adapters(run: TaskRun): string {
  return run.members.map((member) => `${member.id}\u0000${member.runtime.adapter}`).join("\u0000");
}

function objects_of(entries: readonly TraceEntry[], from: number, to: number): StdoutObject[] {
  const lines: StdoutObject[] = [];
  for (let index = from; index < to; index += 1) {
    const entry = entries[index];
    if (entry.kind !== "stdout") continue;
    const line = parse_object(entry.text);
    if (line !== undefined) lines.push({ memberId: entry.memberId, line });
  }
  return lines;
}

function scan(task: TaskRecord, run: TaskRun, adapters: string, earlier: Scan | undefined): Scan {
  const resume = earlier !== undefined && earlier.adapters === adapters && starts_with_events(task.events, earlier.events);
  const start = resume ? earlier.closed_events : 0;
  const kept = resume ? earlier.closed_lines : [];
  const events = start === 0 ? task.events : task.events.slice(start);
  const built = build_entries({ ...task, events }, run.id);
  const closed_lines = kept.concat(objects_of(built.entries, 0, built.closed.entries));
  return {
    events: task.events, adapters, closed_events: start + built.closed.events, closed_lines,
    lines: closed_lines.concat(objects_of(built.entries, built.closed.entries, built.entries.length)),
  };
}

function scan_of(task: TaskRecord, run: TaskRun): Scan {
  const adapters = run_adapters(run);
  let scans = by_events.get(task.events);
  const known = scans?.get(run.id);
  if (known !== undefined && known.adapters === adapters) return known;
  const key = `${task.id}\u0000${run.id}`;
  const fresh = scan(task, run, adapters, last_scans.get(key));
  if (scans === undefined) {
    scans = new Map();
    by_events.set(task.events, scans);
  }
  scans.set(run.id, fresh);
  last_scans.delete(key);
  last_scans.set(key, fresh);
  if (last_scans.size > LAST_SCANS_KEPT) last_scans.delete(last_scans.keys().next().value!);
  return fresh;
}

// The stdout objects of every member of the run, in order, with their member.
export function stdout_objects(task: TaskRecord, run: TaskRun): readonly StdoutObject[] {
  return scan_of(task, run).lines;
}

// The first of `stdout_objects` that no later event can change: those of the
// finished lines. A later list's are the very same objects, so a reader may
// carry what it read of them over.
export function finished_stdout_objects(task: TaskRecord, run: TaskRun): readonly StdoutObject[] {
  return scan_of(task, run).closed_lines;
}

export function member_of(run: TaskRun, member_id: string): RunMember | undefined {
  return run.members.find((member) => member.id === member_id);
}
