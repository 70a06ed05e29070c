// The grouped items of a task, computed once per event list and shared by
// every view of the task. The cache lives as long as the event list does; it
// is rebuilt when the member statuses, adapters or the language change.

import type { EventList, RuntimeEvent, TaskRecord, TaskRun } from "../state";
import { localize_entry } from "./entries";
import { group_trace_items, LiveTraceGrouping } from "./group";
import { localize_note } from "../output/trace_texts";
import { is_call_item, type TraceEntry, type TraceItem } from "../output/trace_types";
import type { Language } from "../text/both_texts";

interface CachedItems {
  readonly count: number;
  readonly signature: string;
  readonly language: Language;
  readonly all: readonly TraceItem[];
  // The items of each run in event order, each list kept while its run's
  // events stay; the whole list alone when runs interleave.
  readonly parts: readonly (readonly TraceItem[])[];
  readonly by_run: Map<string, readonly TraceItem[]>;
}

const cache = new WeakMap<EventList, CachedItems>();
const NO_ITEMS: readonly TraceItem[] = Object.freeze([]);

// Each run's id with each member's id, adapter and status.
function runs_signature(task: TaskRecord): string {
  const parts: string[] = [];
  for (const run of task.runs) {
    parts.push(run.id);
    for (const member of run.members) parts.push(member.id, member.runtime.adapter, member.status);
  }
  return parts.join("\u0000");
}

function localize_records(records: readonly TraceEntry[], language: Language): readonly TraceEntry[] {
  return records.map((record) => localize_entry(record, language));
}

function localize_item(item: TraceItem, language: Language): TraceItem {
  const entry = localize_entry(item, language);
  if (is_call_item(item)) {
    const { call } = item;
    return {
      ...entry, call: {
        ...call, records: localize_records(call.records, language),
        inputNote: call.inputNote === undefined ? undefined : localize_note(call.inputNote, language),
        outputNote: call.outputNote === undefined ? undefined : localize_note(call.outputNote, language),
      },
    };
  }
  if ("message" in item) return { ...entry, message: { ...item.message, records: localize_records(item.message.records, language) } };
  if ("reasoning" in item) {
    return { ...entry, reasoning: { ...item.reasoning, records: localize_records(item.reasoning.records, language) } };
  }
  return entry;
}

// An item in another language is made once per item: a streaming run's
// unchanged items stay the same objects from one grouping to the next.
const localized_items = new Map<Language, WeakMap<TraceItem, TraceItem>>();

function localized(items: readonly TraceItem[], language: Language): readonly TraceItem[] {
  if (language === "en") return items;
  let made = localized_items.get(language);
  if (made === undefined) localized_items.set(language, (made = new WeakMap()));
  return items.map((item) => {
    let shown = made.get(item);
    if (shown === undefined) made.set(item, (shown = localize_item(item, language)));
    return shown;
  });
}

// Where each run's events lie in the task's list, in the order the runs
// come, when each run's events are contiguous (a task runs one run at a
// time); null when runs interleave or an event names no run of the task,
// which the whole task's grouping then handles. Kept per event list: a live
// batch appends to its list in place, so the count is checked too.
interface RunSpan {
  readonly run_id: string;
  readonly start: number;
  readonly end: number;
}
interface Spans {
  readonly runs: readonly TaskRun[];
  readonly count: number;
  readonly spans: readonly RunSpan[] | null;
}
const spans_cache = new WeakMap<EventList, Spans>();

// The spans a task's list was last found to have, known by its length and
// its first and last events.
interface FoundSpans {
  readonly length: number;
  readonly first: RuntimeEvent;
  readonly last: RuntimeEvent;
  readonly spans: readonly RunSpan[];
}
const found_spans = new Map<string, FoundSpans>();

// A list that extends the one last looked at for its task (events are
// appended as new records after the very ones it held) is read on from where
// that one ended, its last span reopened: a live event costs its own events,
// not the task's history.
function find_spans(task: TaskRecord): readonly RunSpan[] | null {
  const known = new Set(task.runs.map((run) => run.id));
  let spans: RunSpan[] = [];
  const { events } = task;
  let start = 0;
  let index = 1;
  const before = found_spans.get(task.id);
  if (before !== undefined && before.length <= events.length && events.at(0) === before.first && events.at(before.length - 1) === before.last) {
    const kept = before.spans.slice(0, -1);
    if (kept.every((span) => known.delete(span.run_id))) {
      spans = kept;
      start = before.spans[before.spans.length - 1].start;
      index = before.length;
    } else {
      for (const run of task.runs) known.add(run.id);
    }
  }
  for (; index <= events.length; index += 1) {
    if (index < events.length && events.at(index)!.runId === events.at(start)!.runId) continue;
    const run_id = events.at(start)!.runId;
    if (!known.delete(run_id)) return null;
    spans.push({ run_id, start, end: index });
    start = index;
  }
  if (events.length > 0) found_spans.set(task.id, { length: events.length, first: events.at(0)!, last: events.at(events.length - 1)!, spans });
  return spans;
}

function run_spans(task: TaskRecord): readonly RunSpan[] | null {
  let cached = spans_cache.get(task.events);
  if (cached === undefined || cached.runs !== task.runs || cached.count !== task.events.length) {
    cached = { runs: task.runs, count: task.events.length, spans: find_spans(task) };
    spans_cache.set(task.events, cached);
  }
  return cached.spans;
}

// A run's items, kept with its record (replaced whenever a member's status
// changes) and the span of events they came from: while one run streams, the
// runs before it are not grouped again. The last few spans are kept: views
// paced apart look at records a tick apart, and each finds its own.
interface RunItems {
  readonly span: string;
  readonly items: readonly TraceItem[];
}
const KEPT_SPANS = 4;
const run_cache = new WeakMap<TaskRun, Map<Language, RunItems[]>>();

// A running run's grouping, which reads each of its events once as it comes:
// the events it was given, known by the first and the last.
interface LiveRun {
  readonly grouping: LiveTraceGrouping;
  count: number;
  readonly first: RuntimeEvent;
  last: RuntimeEvent;
}
const live_runs = new WeakMap<TaskRun, LiveRun>();

// The run's events are read where they lie in the task's list, not copied:
// only those that came since the last look are fed to the grouping.
function live_items(task: TaskRecord, run: TaskRun, { start, end }: RunSpan): readonly TraceItem[] {
  const { events } = task;
  const count = end - start;
  let live = live_runs.get(run);
  // An older record of the task (a view paced a tick behind another) is
  // grouped on its own: starting the grouping over for it would cost the
  // newer views a grouping of the whole run at their next look.
  if (live !== undefined && count < live.count && events.at(start) === live.first) {
    return group_trace_items({ ...task, runs: [run], events: events.slice(start, end) });
  }
  if (live === undefined || count < live.count || events.at(start) !== live.first
    || live.count === 0 || events.at(start + live.count - 1) !== live.last) {
    live = { grouping: new LiveTraceGrouping({ ...task, runs: [run] }), count: 0, first: events.at(start)!, last: events.at(start)! };
    live_runs.set(run, live);
  }
  for (let index = start + live.count; index < end; index += 1) live.grouping.add(events.at(index)!);
  live.count = count;
  live.last = events.at(end - 1)!;
  return live.grouping.items() ?? group_trace_items({ ...task, runs: [run], events: events.slice(start, end) });
}

function group_run(task: TaskRecord, run: TaskRun, span: RunSpan): readonly TraceItem[] {
  // Grouping keys every state by run and member, so a run groups alone as it
  // does within its task. While a member runs, the run's events keep coming;
  // once none does, its record (and with it the cache) is new and it is grouped once more.
  return run.members.some((member) => member.status === "running")
    ? live_items(task, run, span)
    : group_trace_items({ ...task, runs: [run], events: task.events.slice(span.start, span.end) });
}

function span_key(task: TaskRecord, { start, end }: RunSpan): string {
  return `${end - start}\u0000${task.events.at(start)!.id}\u0000${task.events.at(end - 1)!.id}`;
}

// A run's items, kept with the run unless `keep` is false: what only reads
// them once (the artifact list) does not hold every run's items in memory.
// A running run's are always kept, since its grouping goes on with each event.
function run_items(task: TaskRecord, run: TaskRun, span: RunSpan, language: Language, keep = true): readonly TraceItem[] {
  const key = span_key(task, span);
  const kept = run_cache.get(run)?.get(language)?.find((each) => each.span === key);
  if (kept !== undefined) return kept.items;
  const items = localized(group_run(task, run, span), language);
  if (keep || run.members.some((member) => member.status === "running")) {
    let by_language = run_cache.get(run);
    if (by_language === undefined) run_cache.set(run, (by_language = new Map<Language, RunItems[]>()));
    const spans = by_language.get(language) ?? [];
    by_language.set(language, [{ span: key, items }, ...spans.slice(0, KEPT_SPANS - 1)]);
  }
  return items;
}

function build(task: TaskRecord, signature: string, language: Language): CachedItems {
  const spans = run_spans(task);
  if (spans === null) {
    const all = localized(group_trace_items(task), language);
    return { count: task.events.length, signature, language, all, parts: [all], by_run: new Map() };
  }
  const runs = new Map(task.runs.map((run) => [run.id, run]));
  const per_run = new Map<string, readonly TraceItem[]>();
  for (const span of spans) per_run.set(span.run_id, run_items(task, runs.get(span.run_id)!, span, language));
  const parts = [...per_run.values()];
  return { count: task.events.length, signature, language, all: parts.flat(), parts, by_run: per_run };
}

function cached_items(task: TaskRecord, language: Language): CachedItems {
  const signature = runs_signature(task);
  let cached = cache.get(task.events);
  if (cached === undefined || cached.count !== task.events.length || cached.signature !== signature
    || cached.language !== language) {
    cached = build(task, signature, language);
    cache.set(task.events, cached);
  }
  return cached;
}

// The localised items of the task in parts that stay the same objects while
// their events do: one per run, or one for the task when its runs interleave.
export function trace_item_parts(task: TaskRecord, language: Language = "en"): readonly (readonly TraceItem[])[] {
  return cached_items(task, language).parts;
}

// A run with what identifies its events: while they stay, so do its items.
export interface RunEvents {
  readonly run: TaskRun;
  readonly span: string;
}

// The task's runs that have events, in the order of their events; null when
// runs interleave, so that the task's items come only as a whole.
export function runs_in_event_order(task: TaskRecord): readonly RunEvents[] | null {
  const spans = run_spans(task);
  if (spans === null) return null;
  const runs = new Map(task.runs.map((run) => [run.id, run]));
  return spans.map((span) => ({ run: runs.get(span.run_id)!, span: span_key(task, span) }));
}

// One run's localised items, grouped alone when the task's runs do not
// interleave; the part `trace_item_parts` gives for the run. With `keep`
// false they are not kept for the next caller unless the run is running.
export function run_trace_items(task: TaskRecord, run: TaskRun, language: Language = "en", keep = true): readonly TraceItem[] {
  const spans = run_spans(task);
  if (spans === null) return trace_items_for_run(task, run, language);
  const span = spans.find((each) => each.run_id === run.id);
  return span === undefined ? NO_ITEMS : run_items(task, run, span, language, keep);
}

// The localised items of the task, or of one of its runs.
export function trace_items_for_run(task: TaskRecord, run?: TaskRun, language: Language = "en"): readonly TraceItem[] {
  if (run !== undefined && run_spans(task) !== null) return run_trace_items(task, run, language);
  const cached = cached_items(task, language);
  if (run === undefined) return cached.all;
  let items = cached.by_run.get(run.id);
  if (items === undefined) {
    items = cached.all.filter((item) => item.runId === run.id);
    if (items.length === 0) items = NO_ITEMS;
    cached.by_run.set(run.id, items);
  }
  return items;
}
