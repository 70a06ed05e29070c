// A task's events as trace entries: one per lifecycle event, one per output
// line of a long-lived adapter (reassembled from the events it was cut into),
// one per output event of a plain command-line agent.
//
// An unfinished line is kept as a list of pieces and parsed only when its text
// can be whole (an object or list that also closes), so a long line cut into
// many events is neither copied nor parsed once per event.

import { PENDING_LINE_LIMIT } from "../events";
import { agent_record } from "../runtimes/adapters";
import {
  is_json_object, type JsonObject, type JsonValue, type MemberRunStatus, type RuntimeAdapter, type RuntimeEvent, type TaskRecord,
  type TaskRun,
} from "../state";
import { classify_value, plain_output, type OutputKind } from "./classify";
import { classification } from "../output/classify_shared";
import {
  BracketBalance, can_be_complete, first_visible, is_blank, last_visible, parse_complete, parse_json,
} from "../output/json_text";
import { new_stream_state, type TraceStreamState } from "../output/stream_state";
import { localize_phase, localize_title } from "../output/trace_texts";
import type { TraceClassification, TraceEntry } from "../output/trace_types";
import type { Language } from "../text/both_texts";

// An entry while the walk builds it: the final record, its fields filled in
// as its line grows.
type Building = { -readonly [K in keyof TraceEntry]: TraceEntry[K] } & { sourceIds: string[] };

// The unfinished line of a stream: its text as pieces joined only to parse or
// at the end, and what the cheap whole-value tests need.
interface Pending {
  readonly entry: Building;
  readonly index: number;
  pieces: string[];
  length: number;
  readonly first: string;
  last: string;
  // Kept for long lines, so that they are parsed only once they close.
  balance: BracketBalance | undefined;
  // The text is already one whole JSON value and waits only for its line end.
  complete: boolean;
}

interface Stream {
  readonly member: string;
  readonly kind: OutputKind;
  readonly state: TraceStreamState;
  pending: Pending | undefined;
}

export interface MemberInfo {
  readonly adapter: RuntimeAdapter;
  readonly status: MemberRunStatus;
}

export function member_key(run_id: string, member_id: string): string {
  return `${run_id}\u0000${member_id}`;
}

// The member key of a record, remembered for the next record: a member's
// output comes in runs of events.
export class MemberKeys {
  private run = "";
  private member = "";
  private key = member_key("", "");

  of(record: { readonly runId: string; readonly memberId: string }): string {
    if (record.runId !== this.run || record.memberId !== this.member) {
      this.run = record.runId;
      this.member = record.memberId;
      this.key = member_key(this.run, this.member);
    }
    return this.key;
  }
}

export function member_index(task: TaskRecord): Map<string, MemberInfo> {
  const members = new Map<string, MemberInfo>();
  for (const run of task.runs) {
    for (const member of run.members) {
      members.set(member_key(run.id, member.id), { adapter: member.runtime.adapter, status: member.status });
    }
  }
  return members;
}

export interface BuiltEntries {
  readonly entries: readonly TraceEntry[];
  readonly members: ReadonlyMap<string, MemberInfo>;
  // The events read up to the last point where no line was unfinished, and the
  // entries they made: those entries are final whatever events come after.
  readonly closed: { readonly events: number; readonly entries: number };
}

// Hears of each entry once it is final, in order, with the JSON object of a
// whole stdout line; parsed records live only until their entry is handed on.
export type EntryConsumer = (entry: TraceEntry, record: JsonObject | undefined) => void;

const LIFECYCLE: Readonly<Record<string, TraceClassification>> = {
  started: classification("runtime", "Start runtime", "Started", "neutral", "started", undefined),
  completed: classification("runtime", "Run completed", "Completed", "success", "completed", undefined),
  failed: classification("runtime", "Run failed", "Failed", "error", "failed", undefined),
  stopped: classification("runtime", "Stop run", "Stopped", "neutral", "stopped", undefined),
};

// A line of a few pieces is parsed at most a few times; a longer one is
// scanned for its brackets instead of parsed at every piece that ends in one.
const BALANCE_FROM_PIECES = 8;

const PARTIAL = classification("diagnostic", "Partially parsed output", undefined, "neutral", undefined, undefined);
const PLAIN: Readonly<Record<OutputKind, TraceClassification>> = {
  stdout: plain_output("stdout"), stderr: plain_output("stderr"),
};
const RECEIVING: Readonly<Record<OutputKind, TraceClassification>> = {
  stdout: { ...PLAIN.stdout, phase: "Receiving" }, stderr: { ...PLAIN.stderr, phase: "Receiving" },
};

function joined_text(pending: Pending): string {
  if (pending.pieces.length > 1) pending.pieces = [pending.pieces.join("")];
  return pending.pieces[0];
}

function classify_entry(entry: Building, classified: TraceClassification): void {
  entry.category = classified.category;
  entry.title = classified.title;
  entry.phase = classified.phase;
  entry.severity = classified.severity;
  entry.eventType = classified.eventType;
  entry.summary = classified.summary;
}

// True when the text begins with blanks or tabs followed by a line end.
function begins_with_line_end(text: string): boolean {
  let index = 0;
  while (text[index] === " " || text[index] === "\t") index += 1;
  return text[index] === "\n" || (text[index] === "\r" && text[index + 1] === "\n");
}

export class EntryBuilder {
  readonly entries: Building[] = [];
  readonly streams = new Map<string, Stream>();
  readonly keys = new MemberKeys();
  private last_stream: Stream | undefined;
  private readonly pending_streams = new Set<Stream>();
  // The parsed objects of entries not yet handed to the consumer, by index.
  private readonly records = new Map<number, JsonObject>();
  private handed = 0;

  constructor(readonly members: ReadonlyMap<string, MemberInfo>, private readonly consumer?: EntryConsumer) {}

  private keep_record(index: number, kind: OutputKind, value: JsonValue): void {
    if (this.consumer === undefined) return;
    if (kind === "stdout" && is_json_object(value)) this.records.set(index, value);
    else this.records.delete(index);
  }

  // Hands on every entry before the first line still growing.
  hand_on(): void {
    const consumer = this.consumer;
    if (consumer === undefined) return;
    let ready = this.entries.length;
    for (const stream of this.pending_streams) if (stream.pending !== undefined) ready = Math.min(ready, stream.pending.index);
    for (; this.handed < ready; this.handed += 1) {
      const record = this.records.get(this.handed);
      if (record !== undefined) this.records.delete(this.handed);
      consumer(this.entries[this.handed], record);
    }
  }

  private add_entry(event: RuntimeEvent, id: string, text: string, classified: TraceClassification): Building {
    const entry: Building = {
      id, taskId: event.taskId, runId: event.runId, memberId: event.memberId, timestamp: event.timestamp,
      kind: event.kind, text, exitCode: event.exitCode, category: classified.category, title: classified.title,
      phase: classified.phase, severity: classified.severity, eventType: classified.eventType,
      summary: classified.summary, sourceIds: [event.id],
    };
    this.entries.push(entry);
    return entry;
  }

  private stream(member: string, kind: OutputKind): Stream {
    const last = this.last_stream;
    if (last !== undefined && last.member === member && last.kind === kind) return last;
    const key = `${member}\u0000${kind}`;
    let stream = this.streams.get(key);
    if (stream === undefined) {
      stream = { member, kind, state: new_stream_state(), pending: undefined };
      this.streams.set(key, stream);
    }
    this.last_stream = stream;
    return stream;
  }

  private finish(stream: Stream, unparsed: boolean): void {
    const pending = stream.pending;
    if (pending === undefined) return;
    pending.entry.text = joined_text(pending);
    if (unparsed && !pending.complete) {
      classify_entry(pending.entry, PARTIAL);
      this.records.delete(pending.index);
    }
    stream.pending = undefined;
    this.pending_streams.delete(stream);
  }

  private lifecycle(event: RuntimeEvent): void {
    const member = this.keys.of(event);
    for (const kind of ["stdout", "stderr"] as const) {
      const stream = this.streams.get(`${member}\u0000${kind}`);
      if (stream !== undefined) this.finish(stream, true);
    }
    this.add_entry(event, event.id, event.text, LIFECYCLE[event.kind]);
  }

  private whole_event(event: RuntimeEvent, kind: OutputKind, adapter: RuntimeAdapter | undefined): void {
    const entry = this.add_entry(event, `trace:${event.id}:0`, event.text, PLAIN[kind]);
    const parsed = parse_complete(event.text);
    if (!parsed.ok) return;
    classify_entry(entry, classify_value(parsed.value, kind, adapter, this.stream(this.keys.of(event), kind).state));
    this.keep_record(this.entries.length - 1, kind, parsed.value);
  }

  private line_output(event: RuntimeEvent, kind: OutputKind, adapter: RuntimeAdapter): void {
    const text = event.text;
    if (text === "") {
      this.add_entry(event, `trace:${event.id}:0`, text, PLAIN[kind]);
      return;
    }
    const stream = this.stream(this.keys.of(event), kind);
    const pending = stream.pending;
    if (pending !== undefined) {
      if (pending.complete) {
        if (!is_blank(text) && !begins_with_line_end(text)) this.finish(stream, false);
      } else if (text.includes("\n") && parse_complete(text).ok && !parse_complete(joined_text(pending) + text).ok) {
        this.finish(stream, true);
      }
    }
    let offset = 0;
    while (offset < text.length) {
      const line_end = text.indexOf("\n", offset);
      const end = line_end === -1 ? text.length : line_end + 1;
      this.add_piece(stream, event, adapter, offset === 0 && end === text.length ? text : text.slice(offset, end), offset,
        line_end !== -1);
      offset = end;
    }
  }

  // Extends the stream's unfinished line by one piece, or starts a new one.
  private extend(stream: Stream, event: RuntimeEvent, piece: string, offset: number): Pending {
    const pending = stream.pending;
    if (pending === undefined) {
      const entry = this.add_entry(event, `trace:${event.id}:${offset}`, piece, PLAIN[stream.kind]);
      return {
        entry, index: this.entries.length - 1, pieces: [piece], length: piece.length, first: first_visible(piece),
        last: last_visible(piece), balance: undefined, complete: false,
      };
    }
    pending.pieces.push(piece);
    if (pending.balance !== undefined) pending.balance.add(piece);
    else if (pending.pieces.length >= BALANCE_FROM_PIECES) {
      pending.balance = new BracketBalance();
      for (const earlier of pending.pieces) pending.balance.add(earlier);
    }
    pending.length += piece.length;
    const sources = pending.entry.sourceIds;
    if (sources[sources.length - 1] !== event.id) sources.push(event.id);
    const last = last_visible(piece);
    if (last !== "") pending.last = last;
    return pending;
  }

  private add_piece(
    stream: Stream, event: RuntimeEvent, adapter: RuntimeAdapter, piece: string, offset: number, ends_line: boolean,
  ): void {
    if (stream.pending === undefined && ends_line) {
      this.whole_line(stream, event, adapter, piece, offset);
      return;
    }
    const was_complete = stream.pending?.complete === true;
    const line = this.extend(stream, event, piece, offset);
    stream.pending = line;
    this.pending_streams.add(stream);
    if (was_complete && is_blank(piece)) {
      // White space after a whole value changes nothing but the text.
      if (ends_line) this.finish(stream, false);
      return;
    }
    const opens = line.first === "{" || line.first === "[";
    const may_parse = can_be_complete(line.first, line.last) && (line.balance?.closed ?? true);
    const parsed = may_parse ? parse_json(joined_text(line)) : undefined;
    if (parsed?.ok === true) {
      classify_entry(line.entry, classify_value(parsed.value, stream.kind, adapter, stream.state));
      this.keep_record(line.index, stream.kind, parsed.value);
      line.complete = true;
      if (ends_line) this.finish(stream, false);
    } else if (opens && !ends_line && line.length <= PENDING_LINE_LIMIT) {
      classify_entry(line.entry, RECEIVING[stream.kind]);
    } else {
      classify_entry(line.entry, opens ? PARTIAL : PLAIN[stream.kind]);
      this.finish(stream, false);
    }
  }

  // A line that begins and ends within one event, the common case.
  private whole_line(stream: Stream, event: RuntimeEvent, adapter: RuntimeAdapter, line: string, offset: number): void {
    const entry = this.add_entry(event, `trace:${event.id}:${offset}`, line, PLAIN[stream.kind]);
    const first = first_visible(line);
    const parsed = parse_complete(line);
    if (parsed.ok) {
      classify_entry(entry, classify_value(parsed.value, stream.kind, adapter, stream.state));
      this.keep_record(this.entries.length - 1, stream.kind, parsed.value);
    } else if (first === "{" || first === "[") {
      classify_entry(entry, PARTIAL);
    }
  }

  // Takes the task's next event.
  add(event: RuntimeEvent): void {
    if (event.kind !== "stdout" && event.kind !== "stderr") {
      this.lifecycle(event);
      return;
    }
    const adapter = this.members.get(this.keys.of(event))?.adapter;
    if (adapter === undefined || agent_record(adapter).one_process_per_turn) this.whole_event(event, event.kind, adapter);
    else this.line_output(event, event.kind, adapter);
    this.hand_on();
  }

  get has_open_line(): boolean {
    return this.pending_streams.size > 0;
  }

  // Lines of settled members are over; a running member's last line may still
  // grow and keeps its "Receiving" phase.
  settle(): void {
    for (const stream of this.streams.values()) {
      this.finish(stream, this.members.get(stream.member)?.status !== "running");
    }
  }
}

export function build_entries(task: TaskRecord, run_id?: string, consumer?: EntryConsumer): BuiltEntries {
  const members = member_index(task);
  const builder = new EntryBuilder(members, consumer);
  const events = task.events;
  let closed_events = 0;
  let closed_entries = 0;
  let index = 0;
  for (const event of events) {
    index += 1;
    if (run_id !== undefined && event.runId !== run_id) continue;
    builder.add(event);
    if (!builder.has_open_line) {
      closed_events = index;
      closed_entries = builder.entries.length;
    }
  }
  if (!builder.has_open_line) closed_events = events.length;
  builder.settle();
  builder.hand_on();
  return { entries: builder.entries, members, closed: { events: closed_events, entries: closed_entries } };
}

export function localize_entry<T extends TraceEntry>(entry: T, language: Language): T {
  if (language === "en") return entry;
  return {
    ...entry, title: localize_title(entry.title, language),
    phase: entry.phase === undefined ? undefined : localize_phase(entry.phase, language),
  };
}

// The task's entries (of one run when given), titles and phases in the
// language asked for.
export function build_trace_entries(task: TaskRecord, run?: TaskRun, language: Language = "en"): TraceEntry[] {
  return build_entries(task, run?.id).entries.map((entry) => localize_entry(entry, language));
}
