// The working side of grouping: the list of slots being filled, the open
// groups of each member and how lifecycle records close them. Groups are
// mutable while the walk runs and become read-only items once at its end.

import { is_json_object, type JsonValue } from "../state";
import { compact_summary } from "./classify_shared";
import { CALL_NOTES } from "./trace_texts";
import type {
  CallItem, CallStatus, ReasoningItem, ReplyItem, StreamStatus, TraceCategory, TraceEntry, TraceItem, TraceSeverity,
} from "./trace_types";

export type GroupKind = "reply" | "reasoning" | "call";

export interface Group {
  readonly kind: GroupKind;
  readonly id: string;
  readonly base: TraceEntry;
  readonly member: string;
  readonly records: TraceEntry[];
  status: StreamStatus | CallStatus;
  title: string;
  category: TraceCategory;
  summary: string | undefined;
  // Replies and reasoning: the text so far, as pieces joined once at the end,
  // or as texts by summary index (Codex reasoning summaries).
  pieces: string[];
  parts?: string[];
  estimated_tokens?: number;
  // Calls.
  call_id: string;
  tool_name?: string;
  started_at?: string;
  ended_at?: string;
  input?: JsonValue;
  output?: JsonValue;
  input_note?: string;
  output_note?: string;
  // The Codex turn a group belongs to, so the turn's end can close it.
  turn?: string;
}

// How a run's end closes what is still open: its lifecycle kind, or the
// member's final status when the walk ends.
export type Closing = "completed" | "failed" | "stopped" | "interrupted";

export function merge_value(current: JsonValue | undefined, next: JsonValue): JsonValue {
  return is_json_object(current) && is_json_object(next) ? { ...current, ...next } : next;
}

export class Slots {
  private readonly slots: (TraceEntry | Group | undefined)[] = [];
  private readonly by_member = new Map<string, Group[]>();
  private readonly used_ids = new Set<string>();
  // Each group's item as the last view made it, with the state it was made from.
  private readonly views = new WeakMap<Group, { readonly state: readonly unknown[]; readonly item: TraceItem }>();

  place(entry: TraceEntry): void {
    this.slots.push(entry);
  }

  // A place kept for an entry that is shown only if nothing takes it in.
  hold(): number {
    this.slots.push(undefined);
    return this.slots.length - 1;
  }

  show(slot: number, entry: TraceEntry): void {
    this.slots[slot] = entry;
  }

  open(kind: GroupKind, entry: TraceEntry, member: string, preferred_id = entry.id, call_id = ""): Group {
    let id = preferred_id;
    for (let suffix = 1; this.used_ids.has(id); suffix += 1) id = `${preferred_id}:${suffix}`;
    this.used_ids.add(id);
    const group: Group = {
      kind, id, base: entry, member, records: [], status: "running",
      title: entry.title, category: kind === "reply" ? "message" : kind === "reasoning" ? "reasoning" : entry.category,
      summary: entry.summary, pieces: [], call_id,
    };
    this.slots.push(group);
    let groups = this.by_member.get(member);
    if (groups === undefined) this.by_member.set(member, (groups = []));
    groups.push(group);
    return group;
  }

  groups_of(member: string): readonly Group[] {
    return this.by_member.get(member) ?? [];
  }

  members(): IterableIterator<string> {
    return this.by_member.keys();
  }

  // The items in order; text pieces joined once.
  finish(): TraceItem[] {
    const items: TraceItem[] = [];
    for (const slot of this.slots) {
      if (slot === undefined) continue;
      items.push("base" in slot ? to_item(slot) : slot);
    }
    return items;
  }

  // The items `finish` would give once `settle` had closed each group and
  // the held entries in `shown` were shown, while the walk may still go on:
  // the groups are left as they are, and an item keeps the records its group
  // had then. A group unchanged since the last view gives the same item.
  view(settle: (group: Group) => void, shown: ReadonlyMap<number, TraceEntry>): TraceItem[] {
    const items: TraceItem[] = [];
    this.slots.forEach((slot, index) => {
      if (slot === undefined) {
        const entry = shown.get(index);
        if (entry !== undefined) items.push(entry);
      } else {
        items.push("base" in slot ? this.group_view(slot, settle) : slot);
      }
    });
    return items;
  }

  private group_view(group: Group, settle: (group: Group) => void): TraceItem {
    if (group.pieces.length > 1) group.pieces = [group.pieces.join("")];
    const seen = this.views.get(group);
    // Most groups of a long run are unchanged since the last view: they are
    // compared field by field, without making their state anew.
    if (seen !== undefined && same_state(seen.state, group)) return seen.item;
    const state = group_state(group);
    const copy: Group = { ...group, records: group.records.slice() };
    settle(copy);
    const item = to_item(copy);
    this.views.set(group, { state, item });
    return item;
  }
}

// Everything of a group its item is made from, beyond what never changes
// once it is open (its kind, id, first entry and member).
function group_state(group: Group): readonly unknown[] {
  return [
    group.records.length, group.status, group.title, group.category, group.summary, group.pieces, group.pieces.length,
    group.parts === undefined ? undefined : group_text(group), group.estimated_tokens, group.started_at, group.ended_at,
    group.input, group.output, group.input_note, group.output_note,
  ];
}

// Whether `group_state(group)` would give `state` again.
function same_state(state: readonly unknown[], group: Group): boolean {
  return Object.is(state[0], group.records.length) && Object.is(state[1], group.status) && Object.is(state[2], group.title)
    && Object.is(state[3], group.category) && Object.is(state[4], group.summary) && Object.is(state[5], group.pieces)
    && Object.is(state[6], group.pieces.length) && Object.is(state[8], group.estimated_tokens)
    && Object.is(state[9], group.started_at) && Object.is(state[10], group.ended_at) && Object.is(state[11], group.input)
    && Object.is(state[12], group.output) && Object.is(state[13], group.input_note) && Object.is(state[14], group.output_note)
    && Object.is(state[7], group.parts === undefined ? undefined : group_text(group));
}

// Folds the entry being walked into a group, once: folding it again can only
// follow its own earlier fold.
export function fold(group: Group, entry: TraceEntry): void {
  const { records } = group;
  if (records[records.length - 1] !== entry) records.push(entry);
}

// Folds an entry held back from earlier in the walk (a message's start).
export function fold_held(group: Group, entry: TraceEntry): void {
  if (!group.records.includes(entry)) group.records.push(entry);
}

export function set_text(group: Group, text: string): void {
  group.pieces = [text];
}

export function append_text(group: Group, text: string): void {
  group.pieces.push(text);
}

export function group_text(group: Group): string {
  if (group.parts !== undefined) return group.parts.filter((part) => part !== undefined).join("\n\n");
  if (group.pieces.length > 1) group.pieces = [group.pieces.join("")];
  return group.pieces[0] ?? "";
}

export function end_call(group: Group, status: CallStatus, time: string | undefined): void {
  group.status = status;
  group.ended_at = time;
  group.output_note = undefined;
}

// Closes one group as a run's end does: a running call stops or is left
// incomplete with a note saying why; a running reply or reasoning ends with
// the run (a stop also settles those already incomplete).
export function close_group(group: Group, closing: Closing, time: string | undefined): void {
  if (group.kind === "call") {
    if (group.status !== "running") return;
    if (closing === "stopped") {
      group.status = "stopped";
      group.ended_at = time;
      group.output_note = CALL_NOTES.stopped.en;
    } else {
      group.status = "incomplete";
      group.output_note = closing === "failed" ? CALL_NOTES.failed.en : CALL_NOTES.ended.en;
    }
    return;
  }
  if (group.status === "running" || (closing === "stopped" && group.status === "incomplete")) {
    group.status = closing === "completed" ? "completed" : closing === "stopped" ? "stopped" : "incomplete";
  }
}

export function close_member(slots: Slots, member: string, closing: Closing, time: string | undefined): void {
  for (const group of slots.groups_of(member)) close_group(group, closing, time);
}

const STREAM_PHASES: Readonly<Record<StreamStatus, string>> = {
  running: "In progress", received: "Received", completed: "Completed", stopped: "Stopped", incomplete: "Incomplete",
};
const CALL_PHASES: Readonly<Record<CallStatus, string>> = {
  running: "Running", completed: "Completed", failed: "Failed", stopped: "Stopped", incomplete: "Incomplete",
};

function severity_of(status: StreamStatus | CallStatus): TraceSeverity {
  return status === "completed" ? "success" : status === "failed" ? "error" : "neutral";
}

function source_ids(records: readonly TraceEntry[]): string[] {
  const seen = new Set<string>();
  const ids: string[] = [];
  for (const record of records) {
    for (const id of record.sourceIds) {
      if (!seen.has(id)) {
        seen.add(id);
        ids.push(id);
      }
    }
  }
  return ids;
}

function to_item(group: Group): TraceItem {
  const { base } = group;
  const common = {
    ...base, id: group.id, category: group.category, title: group.title, severity: severity_of(group.status),
    sourceIds: source_ids(group.records),
  };
  if (group.kind === "call") {
    const status = group.status as CallStatus;
    const item: CallItem = {
      ...common, summary: group.summary, phase: CALL_PHASES[status],
      call: {
        id: group.call_id, status, records: group.records, startedAt: group.started_at, endedAt: group.ended_at,
        input: group.input, output: group.output, inputNote: group.input_note, outputNote: group.output_note,
      },
    };
    return item;
  }
  const status = group.status as StreamStatus;
  const text = group_text(group);
  const stream = { text, status, records: group.records };
  const shared = { ...common, summary: compact_summary(text), phase: STREAM_PHASES[status] };
  if (group.kind === "reply") return { ...shared, message: stream } satisfies ReplyItem;
  return { ...shared, reasoning: { ...stream, estimatedTokens: group.estimated_tokens } } satisfies ReasoningItem;
}
