// The grouped items of a task, computed once per event list and shared by
// every view of the task. The cache lives as long as the event list does; it
// is rebuilt when the member statuses, adapters or the language change.

import type { RuntimeEvent, TaskRecord, TaskRun } from "../state";
import { localize_entry } from "./entries";
import { group_trace_items } from "./group";
import { localize_note } from "./texts";
import { is_call_item, type TraceEntry, type TraceItem } from "./types";
import type { Language } from "../text/both_texts";

interface CachedItems {
  readonly count: number;
  readonly signature: string;
  readonly language: Language;
  readonly all: readonly TraceItem[];
  readonly by_run: Map<string, readonly TraceItem[]>;
}

const cache = new WeakMap<readonly RuntimeEvent[], CachedItems>();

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

function build(task: TaskRecord, signature: string, language: Language): CachedItems {
  const items = group_trace_items(task);
  const all = language === "en" ? items : items.map((item) => localize_item(item, language));
  return { count: task.events.length, signature, language, all, by_run: new Map() };
}

// The localised items of the task, or of one of its runs.
export function trace_items_for_run(task: TaskRecord, run?: TaskRun, language: Language = "en"): readonly TraceItem[] {
  const signature = runs_signature(task);
  let cached = cache.get(task.events);
  if (cached === undefined || cached.count !== task.events.length || cached.signature !== signature
    || cached.language !== language) {
    cached = build(task, signature, language);
    cache.set(task.events, cached);
  }
  if (run === undefined) return cached.all;
  let items = cached.by_run.get(run.id);
  if (items === undefined) {
    items = cached.all.filter((item) => item.runId === run.id);
    cached.by_run.set(run.id, items);
  }
  return items;
}

