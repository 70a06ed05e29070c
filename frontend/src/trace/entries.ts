// A task's events as trace entries: one per lifecycle event, one per output
// line of a long-lived adapter (reassembled from the events it was cut into),
// one per output event of a plain command-line agent.
//
// An unfinished line is kept as a list of pieces and parsed only when its text
// can be whole (an object or list that also closes), so a long line cut into
// many events is neither copied nor parsed once per event.

import { PENDING_LINE_LIMIT } from "../events";
import {
  is_json_object, type JsonObject, type MemberRunStatus, type RuntimeAdapter, type RuntimeEvent, type TaskRecord,
  type TaskRun,
} from "../state";
import { classify_value, plain_output, type OutputKind } from "./classify";
import { classification } from "./classify_shared";
import { can_be_complete, first_visible, is_blank, last_visible, parse_complete, parse_json } from "./json_text";
import { new_stream_state, type TraceStreamState } from "./stream_state";
import { localize_phase, localize_title, type Language } from "./texts";
import type { TraceClassification, TraceEntry } from "./types";

interface Draft {
  readonly event: RuntimeEvent;
  readonly id: string;
  pieces: string[];
  length: number;
  readonly sources: string[];
  readonly first: string;
  last: string;
  classified: TraceClassification;
  record: JsonObject | undefined;
}

interface Pending {
  readonly draft: Draft;
  // The text is already one whole JSON value and waits only for its line end.
  readonly complete: boolean;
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

export function member_index(task: TaskRecord): Map<string, MemberInfo> {
  const members = new Map<string, MemberInfo>();
  for (const run of task.runs) {
    for (const member of run.members) {
      members.set(member_key(run.id, member.id), { adapter: member.runtime.adapter, status: member.status });
    }
  }
  return members;
}

// Entries with, for each whole stdout line holding a JSON object, that object
// (grouping reads it instead of parsing the line again).
export interface BuiltEntries {
  readonly entries: readonly TraceEntry[];
  readonly records: readonly (JsonObject | undefined)[];
  readonly members: ReadonlyMap<string, MemberInfo>;
}

const LIFECYCLE: Readonly<Record<string, TraceClassification>> = {
  started: classification("runtime", "Start runtime", "Started", "neutral", "started", undefined),
  completed: classification("runtime", "Run completed", "Completed", "success", "completed", undefined),
  failed: classification("runtime", "Run failed", "Failed", "error", "failed", undefined),
  stopped: classification("runtime", "Stop run", "Stopped", "neutral", "stopped", undefined),
};

const PARTIAL = classification("diagnostic", "Partially parsed output", undefined, "neutral", undefined, undefined);

function receiving(kind: OutputKind): TraceClassification {
  return { ...plain_output(kind), phase: "Receiving" };
}

function joined_text(draft: Draft): string {
  if (draft.pieces.length > 1) draft.pieces = [draft.pieces.join("")];
  return draft.pieces[0] ?? "";
}

// True when the text begins with blanks or tabs followed by a line end.
function begins_with_line_end(text: string): boolean {
  let index = 0;
  while (text[index] === " " || text[index] === "\t") index += 1;
  return text[index] === "\n" || (text[index] === "\r" && text[index + 1] === "\n");
}

class EntryBuilder {
  readonly drafts: Draft[] = [];
  readonly streams = new Map<string, Stream>();

  constructor(readonly members: ReadonlyMap<string, MemberInfo>) {}

  private new_draft(event: RuntimeEvent, id: string, text: string, classified: TraceClassification): Draft {
    const draft: Draft = {
      event, id, pieces: [text], length: text.length, sources: [event.id], first: first_visible(text),
      last: last_visible(text), classified, record: undefined,
    };
    this.drafts.push(draft);
    return draft;
  }

  private stream(member: string, kind: OutputKind): Stream {
    const key = `${member}\u0000${kind}`;
    let stream = this.streams.get(key);
    if (stream === undefined) {
      stream = { member, kind, state: new_stream_state(), pending: undefined };
      this.streams.set(key, stream);
    }
    return stream;
  }

  private finish_unparsed(stream: Stream): void {
    const pending = stream.pending;
    if (pending === undefined) return;
    if (!pending.complete) pending.draft.classified = PARTIAL;
    stream.pending = undefined;
  }

  lifecycle(event: RuntimeEvent): void {
    const member = member_key(event.runId, event.memberId);
    for (const kind of ["stdout", "stderr"] as const) {
      const stream = this.streams.get(`${member}\u0000${kind}`);
      if (stream !== undefined) this.finish_unparsed(stream);
    }
    this.new_draft(event, event.id, event.text, LIFECYCLE[event.kind]);
  }

  whole_event(event: RuntimeEvent, kind: OutputKind, adapter: RuntimeAdapter | undefined): void {
    const draft = this.new_draft(event, `trace:${event.id}:0`, event.text, plain_output(kind));
    const parsed = parse_complete(event.text);
    if (!parsed.ok) return;
    draft.classified = classify_value(parsed.value, kind, adapter, this.stream(member_key(event.runId, event.memberId), kind).state);
    if (kind === "stdout" && is_json_object(parsed.value)) draft.record = parsed.value;
  }

  line_output(event: RuntimeEvent, kind: OutputKind, adapter: RuntimeAdapter): void {
    const text = event.text;
    if (text === "") {
      this.new_draft(event, `trace:${event.id}:0`, text, plain_output(kind));
      return;
    }
    const stream = this.stream(member_key(event.runId, event.memberId), kind);
    const pending = stream.pending;
    if (pending !== undefined) {
      if (pending.complete) {
        if (!is_blank(text) && !begins_with_line_end(text)) stream.pending = undefined;
      } else if (text.includes("\n") && parse_complete(text).ok && !parse_complete(joined_text(pending.draft) + text).ok) {
        this.finish_unparsed(stream);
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

  private add_piece(
    stream: Stream, event: RuntimeEvent, adapter: RuntimeAdapter, piece: string, offset: number, ends_line: boolean,
  ): void {
    const pending = stream.pending;
    let draft: Draft;
    if (pending === undefined) {
      draft = this.new_draft(event, `trace:${event.id}:${offset}`, piece, plain_output(stream.kind));
    } else {
      draft = pending.draft;
      draft.pieces.push(piece);
      draft.length += piece.length;
      if (draft.sources[draft.sources.length - 1] !== event.id) draft.sources.push(event.id);
      const last = last_visible(piece);
      if (last !== "") draft.last = last;
      if (pending.complete && last === "") {
        // White space after a whole value changes nothing but the text.
        if (ends_line) stream.pending = undefined;
        return;
      }
    }
    const opens = draft.first === "{" || draft.first === "[";
    const parsed = can_be_complete(draft.first, draft.last) ? parse_json(joined_text(draft)) : undefined;
    if (parsed?.ok === true) {
      draft.classified = classify_value(parsed.value, stream.kind, adapter, stream.state);
      draft.record = stream.kind === "stdout" && is_json_object(parsed.value) ? parsed.value : undefined;
      stream.pending = ends_line ? undefined : { draft, complete: true };
    } else if (opens && !ends_line && draft.length <= PENDING_LINE_LIMIT) {
      draft.classified = receiving(stream.kind);
      stream.pending = { draft, complete: false };
    } else {
      draft.classified = opens ? PARTIAL : plain_output(stream.kind);
      stream.pending = undefined;
    }
  }

  // Lines of settled members are over; a running member's last line may still
  // grow and keeps its "Receiving" phase.
  settle(): void {
    for (const stream of this.streams.values()) {
      if (this.members.get(stream.member)?.status !== "running") this.finish_unparsed(stream);
    }
  }
}

function to_entry(draft: Draft): TraceEntry {
  const { event, classified } = draft;
  return {
    id: draft.id, taskId: event.taskId, runId: event.runId, memberId: event.memberId, timestamp: event.timestamp,
    kind: event.kind, text: joined_text(draft), exitCode: event.exitCode,
    category: classified.category, title: classified.title, phase: classified.phase, severity: classified.severity,
    eventType: classified.eventType, summary: classified.summary, sourceIds: draft.sources,
  };
}

export function build_entries(task: TaskRecord, run_id?: string): BuiltEntries {
  const members = member_index(task);
  const builder = new EntryBuilder(members);
  for (const event of task.events) {
    if (run_id !== undefined && event.runId !== run_id) continue;
    if (event.kind !== "stdout" && event.kind !== "stderr") {
      builder.lifecycle(event);
      continue;
    }
    const adapter = members.get(member_key(event.runId, event.memberId))?.adapter;
    if (adapter === undefined || adapter === "generic") builder.whole_event(event, event.kind, adapter);
    else builder.line_output(event, event.kind, adapter);
  }
  builder.settle();
  const entries = builder.drafts.map(to_entry);
  const records = builder.drafts.map((draft) => draft.record);
  return { entries, records, members };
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
