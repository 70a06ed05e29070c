// A task's artifacts, found in its own record: documents in replies, the
// files and pages replies refer to, the files tool calls changed, and what
// the person saved. Derived whenever the task changes; a task record is
// replaced on every change, so the cache by record never serves a stale list.
import { agent_record } from "../runtimes/adapters";
import { is_json_object, memo_by_identity, type ChatMessage, type JsonObject, type JsonValue, type TaskRecord, type TaskRun } from "../state";
import { pick_text, type Language } from "../text/both_texts";
import { is_call_item, run_trace_items, runs_in_event_order, trace_item_parts, type CallItem, type RunEvents, type TraceItem } from "../trace";
import { artifact_kind } from "./artifact_kind";
import { ARTIFACT_TEXTS } from "./messages";
import { last_segment, paths_from_tool_data, resolve_relative_path } from "./paths";
import { reply_contents, reply_contents_steps } from "./reply_documents";
import { saved_artifacts } from "./saved";
import type { ArtifactBase, ArtifactKind, ArtifactSource, TaskArtifact } from "./types";

interface Candidate extends ArtifactBase {
  readonly source: ArtifactSource;
  readonly name?: string;
  readonly kind?: ArtifactKind;
  readonly url?: string;
  readonly path?: string;
  readonly content?: string;
}

export function host_name(url: string): string {
  try {
    return new URL(url).hostname;
  } catch {
    return "";
  }
}

// The id of an artifact: where it is, within its run, or which output held it.
export function artifact_id(task_id: string, candidate: Pick<Candidate, "runId" | "url" | "path" | "sourceId">): string {
  if (candidate.url !== undefined) return JSON.stringify([task_id, candidate.runId ?? null, candidate.url]);
  if (candidate.path !== undefined) return JSON.stringify([task_id, candidate.runId ?? null, candidate.path]);
  return JSON.stringify([task_id, candidate.sourceId]);
}

export function run_directory(task: TaskRecord, run: TaskRun | undefined): string {
  if (run !== undefined && run.directory !== "") return run.directory;
  return task.legacyArtifactDirectory ?? task.directory;
}

// Where an artifact found in a reply comes from: the reply's run (its
// directory, else the task's) and the reply itself.
export function message_artifact_base(
  task: TaskRecord, message: ChatMessage, run = task.runs.find((each) => each.id === message.runId),
): ArtifactBase {
  return {
    directory: run_directory(task, run),
    ...(message.runId === undefined ? {} : { runId: message.runId }),
    ...(message.memberId === undefined ? {} : { memberId: message.memberId }),
    sourceId: message.id,
    createdAt: message.createdAt,
  };
}

// An artifact found in a reply or a tool call, named and resolved against
// its directory; which of two with one id is listed is settled later.
function resolved(task_id: string, candidate: Candidate, language: Language): TaskArtifact {
  const path = candidate.path === undefined ? undefined : resolve_relative_path(candidate.path, candidate.directory);
  const name = (candidate.name ?? (path === undefined ? "" : last_segment(path)))
    || (candidate.url === undefined ? "" : host_name(candidate.url))
    || pick_text(ARTIFACT_TEXTS.untitled_file, language);
  const id = artifact_id(task_id, { ...candidate, path });
  const kind = candidate.kind ?? (candidate.url !== undefined ? "web" : artifact_kind(name));
  return { ...candidate, ...(path === undefined ? {} : { path }), id, name, kind };
}

function reply_artifacts(task: TaskRecord, message: ChatMessage, run: TaskRun | undefined, language: Language): TaskArtifact[] {
  const base = message_artifact_base(task, message, run);
  const contents = reply_contents(message);
  const found: TaskArtifact[] = [];
  for (const document of contents.documents) {
    found.push(resolved(task.id, {
      ...base, source: "inline", name: document.name, kind: document.kind, content: document.content,
      sourceId: `${message.id}:block:${document.number}`,
    }, language));
  }
  if (contents.whole_html !== null) {
    found.push(resolved(task.id, { ...base, source: "inline", name: "Response document.html", kind: "html", content: contents.whole_html }, language));
  }
  for (const { target, web } of contents.links) {
    found.push(resolved(task.id, { ...base, source: "reply", ...(web ? { url: target } : { path: target }) }, language));
  }
  return found;
}

function call_artifacts(task: TaskRecord, item: CallItem, run: TaskRun | undefined, language: Language): TaskArtifact[] {
  const paths = [...paths_from_tool_data(item.call.input), ...paths_from_tool_data(item.call.output)];
  const locations = agent_record(run?.members.find((member) => member.id === item.memberId)?.runtime.adapter).call_locations;
  if (locations !== null) {
    for (const record of item.call.records) {
      const parsed = parse_object(record.text);
      if (parsed !== undefined) paths.push(...paths_from_tool_data(locations(parsed) as JsonValue | undefined));
    }
  }
  const base: ArtifactBase = {
    directory: run_directory(task, run), runId: item.runId, memberId: item.memberId, sourceId: item.id,
    createdAt: item.call.endedAt ?? item.timestamp,
  };
  return [...new Set(paths)].map((path) => resolved(task.id, { ...base, source: "tool", path }, language));
}

// While a run streams, its task record, event list and trace items are new
// on every event, but its messages and finished calls are not: what each
// yields is kept, so that an event costs the merge and not every reply's and
// call's paths again. A reply's artifacts are kept with the message object,
// a call's with its run by item id and what the call was made of, and what
// a run's calls changed with the run and the span of its events, so that its
// items need not be kept once read.
interface Kept {
  readonly key: string;
  readonly artifacts: readonly TaskArtifact[];
}
const by_message = new WeakMap<ChatMessage, Kept>();
const by_items = new WeakMap<readonly TraceItem[], Kept>();
const by_run_span = new WeakMap<TaskRun, Kept>();
const by_run_call = new WeakMap<TaskRun, Map<string, Kept>>();

// What a reply's artifacts are found against.
function reply_key(task: TaskRecord, run: TaskRun | undefined, language: Language): string {
  return JSON.stringify([task.id, run_directory(task, run), language]);
}

function kept_reply_artifacts(
  task: TaskRecord, message: ChatMessage, run: TaskRun | undefined, language: Language, key = reply_key(task, run, language),
) {
  const cached = by_message.get(message);
  if (cached !== undefined && cached.key === key) return cached.artifacts;
  const artifacts = reply_artifacts(task, message, run, language);
  by_message.set(message, { key, artifacts });
  return artifacts;
}

// A call's artifacts kept with its item too: a streaming run's items are
// grouped again as its events come, but an item whose call did not change is
// the very object it was, so each look costs a lookup and not the call's key.
const by_call_item = new WeakMap<CallItem, Kept>();

function kept_call_artifacts(task: TaskRecord, item: CallItem, run: TaskRun | undefined, language: Language, context: string) {
  const same = by_call_item.get(item);
  if (same !== undefined && same.key === context) return same.artifacts;
  const artifacts = call_artifacts_by_run(task, item, run, language);
  by_call_item.set(item, { key: context, artifacts });
  return artifacts;
}

function call_artifacts_by_run(task: TaskRecord, item: CallItem, run: TaskRun | undefined, language: Language) {
  if (run === undefined) return call_artifacts(task, item, run, language);
  let calls = by_run_call.get(run);
  if (calls === undefined) by_run_call.set(run, (calls = new Map<string, Kept>()));
  const { records } = item.call;
  const key = JSON.stringify([
    task.id, task.legacyArtifactDirectory ?? task.directory, language, records.length, records[records.length - 1]?.id ?? "",
    item.call.endedAt ?? item.timestamp,
  ]);
  const cached = calls.get(item.id);
  if (cached !== undefined && cached.key === key) return cached.artifacts;
  const artifacts = call_artifacts(task, item, run, language);
  calls.set(item.id, { key, artifacts });
  return artifacts;
}

// What one item adds to the files changed: a finished file-changing call's
// artifacts, or nothing.
const CHANGES_NOTHING: readonly TaskArtifact[] = Object.freeze([]);

function item_changes(
  task: TaskRecord, item: TraceItem, runs: ReadonlyMap<string, TaskRun>, language: Language, context: string,
): readonly TaskArtifact[] {
  if (!is_call_item(item) || item.call.status !== "completed" || item.category !== "file-change") return CHANGES_NOTHING;
  const run = runs.get(item.runId);
  return kept_call_artifacts(task, item, run, language, `${context}\u0000${run?.directory ?? ""}`);
}

// What a call's artifacts depend on besides the call and its run's directory.
function call_context(task: TaskRecord, language: Language): string {
  return JSON.stringify([task.id, task.legacyArtifactDirectory ?? task.directory, language]);
}

// The files the finished calls among `items` changed.
function changed_files(task: TaskRecord, items: readonly TraceItem[], runs: ReadonlyMap<string, TaskRun>, language: Language) {
  const artifacts: TaskArtifact[] = [];
  const context = call_context(task, language);
  for (const item of items) for (const artifact of item_changes(task, item, runs, language, context)) artifacts.push(artifact);
  return artifacts;
}

// What decides where the task's files are, apart from the runs' events.
function files_key(task: TaskRecord, language: Language): string {
  return JSON.stringify([task.id, task.directory, task.legacyArtifactDirectory ?? null, language, task.runs.map((run) => run.directory)]);
}

// One artifact per id, where the first of that id stood, as the last of it
// says: what adding them all one after the other leaves in the list. A run
// that wrote a hundred files thousands of times adds a hundred.
class LastOfEach {
  readonly places = new Map<string, number>();
  readonly kept: TaskArtifact[] = [];

  add(artifacts: readonly TaskArtifact[]): void {
    for (const artifact of artifacts) {
      const place = this.places.get(artifact.id);
      if (place === undefined) {
        this.places.set(artifact.id, this.kept.length);
        this.kept.push(artifact);
      } else {
        this.kept[place] = artifact;
      }
    }
  }

  // The list with `more` added after what is held, leaving what is held as it is.
  with(more: Iterable<readonly TaskArtifact[]>): readonly TaskArtifact[] {
    const kept = this.kept.slice();
    const places = new Map<string, number>();
    for (const artifacts of more) {
      for (const artifact of artifacts) {
        const place = places.get(artifact.id) ?? this.places.get(artifact.id);
        if (place === undefined) {
          places.set(artifact.id, kept.length);
          kept.push(artifact);
        } else {
          kept[place] = artifact;
        }
      }
    }
    return kept;
  }
}

// A running run's changed files as last worked out: what each of its items
// added, and the list over the items up to the first call still running,
// which later items do not change. While the run streams, a new span of its
// events costs a look at each item (the same object while its call stays)
// and the merge of what the items from there on add, not every call's files
// again.
interface RunFiles {
  readonly key: string;
  readonly items: readonly TraceItem[];
  readonly changes: readonly (readonly TaskArtifact[])[];
  readonly settled: LastOfEach;
  readonly settled_count: number;
  readonly artifacts: readonly TaskArtifact[];
}
const run_files = new WeakMap<TaskRun, RunFiles>();

function running_call(item: TraceItem): boolean {
  return is_call_item(item) && item.call.status === "running";
}

function files_of_run(
  task: TaskRecord, run: TaskRun, items: readonly TraceItem[], runs: ReadonlyMap<string, TaskRun>, language: Language,
): readonly TaskArtifact[] {
  const context = call_context(task, language);
  // A settled run's items are read once; keeping them would hold every run's in memory.
  if (!run.members.some((member) => member.status === "running")) {
    run_files.delete(run);
    const all = new LastOfEach();
    for (const item of items) all.add(item_changes(task, item, runs, language, context));
    return all.kept;
  }
  const key = files_key(task, language);
  const before = run_files.get(run);
  const kept = before !== undefined && before.key === key ? before : undefined;
  const changes: (readonly TaskArtifact[])[] = new Array<readonly TaskArtifact[]>(items.length);
  const was = (index: number) => kept?.changes[index] ?? CHANGES_NOTHING;
  // The first item whose files differ from those its place added before.
  let differs_at = -1;
  for (let index = 0; index < items.length; index += 1) {
    const item = items[index];
    const same = kept !== undefined && index < kept.items.length && kept.items[index] === item;
    changes[index] = same ? kept.changes[index] : item_changes(task, item, runs, language, context);
    if (differs_at < 0 && changes[index] !== was(index)) differs_at = index;
  }
  for (let index = items.length; differs_at < 0 && kept !== undefined && index < kept.changes.length; index += 1) {
    if (kept.changes[index] !== CHANGES_NOTHING) differs_at = index;
  }
  if (kept !== undefined && differs_at < 0) {
    run_files.set(run, { ...kept, items, changes });
    return kept.artifacts;
  }
  let settled = kept?.settled;
  let settled_count = kept?.settled_count ?? 0;
  if (settled === undefined || differs_at < settled_count || settled_count > items.length) {
    settled = new LastOfEach();
    settled_count = 0;
  }
  // What comes before the first running call stays as it is now.
  let open = settled_count;
  while (open < items.length && !running_call(items[open])) open += 1;
  for (; settled_count < open; settled_count += 1) settled.add(changes[settled_count]);
  const artifacts = settled.with(changes.slice(settled_count));
  run_files.set(run, { key, items, changes, settled, settled_count, artifacts });
  return artifacts;
}

// Whether a run's trace can hold a tool call: its records are grouped into
// calls only by the trace folder of its members' kinds of agent. A run of
// command-line agents alone changes no file the list could name, and grouping
// its output for nothing kept an item for every line it printed.
function may_call_tools(run: TaskRun): boolean {
  return run.members.some((member) => agent_record(member.runtime.adapter).trace_folder !== null);
}

export function run_changes(task: TaskRecord, { run, span }: RunEvents, runs: ReadonlyMap<string, TaskRun>, language: Language) {
  if (!may_call_tools(run)) return CHANGES_NOTHING;
  const key = `${files_key(task, language)}\u0000${span}`;
  const kept = by_run_span.get(run);
  if (kept !== undefined && kept.key === key) return kept.artifacts;
  const artifacts = files_of_run(task, run, run_trace_items(task, run, language, false), runs, language);
  by_run_span.set(run, { key, artifacts });
  return artifacts;
}

// The files the task's finished tool calls changed (with `only`, those of
// one run), in the order the list takes them.
export function* tool_changes(
  task: TaskRecord, runs: ReadonlyMap<string, TaskRun>, language: Language, only?: { readonly runId: string | undefined },
): Generator<TaskArtifact, void, void> {
  const ordered = runs_in_event_order(task);
  if (ordered !== null) {
    for (const part of ordered) if (only === undefined || part.run.id === only.runId) yield* run_changes(task, part, runs, language);
    return;
  }
  // Runs interleave: the task's items are one list, kept with it.
  if (!task.runs.some(may_call_tools)) return;
  const key = files_key(task, language);
  for (const part of trace_item_parts(task, language)) {
    let changed = by_items.get(part);
    if (changed === undefined || changed.key !== key) by_items.set(part, (changed = { key, artifacts: changed_files(task, part, runs, language) }));
    for (const artifact of changed.artifacts) if (only === undefined || artifact.runId === only.runId) yield artifact;
  }
}

// Adds one found artifact to the list: a saved record in place of the inline
// document it was saved from, a tool's change of a file before a reply's
// mention of it, else the last of each id where the first stood.
function add_found(found: Map<string, TaskArtifact>, saved_by_source: ReadonlyMap<string, TaskArtifact>, artifact: TaskArtifact): void {
  const saved_instead = artifact.source === "inline" ? saved_by_source.get(artifact.sourceId) : undefined;
  if (saved_instead !== undefined) {
    found.set(saved_instead.id, saved_instead);
    return;
  }
  // What a tool changed says more than a reply's mention of the same file.
  if (artifact.source === "reply" && found.get(artifact.id)?.source === "tool") return;
  found.set(artifact.id, artifact);
}

// What the replies among `messages[from, to)` add to `found`.
function add_replies(
  task: TaskRecord, language: Language, only: { readonly runId: string | undefined } | undefined, runs: ReadonlyMap<string, TaskRun>,
  saved_by_source: ReadonlyMap<string, TaskArtifact>, found: Map<string, TaskArtifact>, from: number, to: number,
): void {
  // Worked out once per run rather than once per reply: a long run has thousands of replies.
  const reply_keys = new Map<TaskRun | undefined, string>();
  for (let index = from; index < to; index += 1) {
    const message = task.messages[index];
    if (message.role !== "assistant" || message.kind === "reasoning") continue;
    if (only !== undefined && message.runId !== only.runId) continue;
    const run = message.runId === undefined ? undefined : runs.get(message.runId);
    let key = reply_keys.get(run);
    if (key === undefined) reply_keys.set(run, (key = reply_key(task, run, language)));
    for (const artifact of kept_reply_artifacts(task, message, run, language, key)) add_found(found, saved_by_source, artifact);
  }
}

// The replies' artifacts of a task's list (or of one run's) as last read,
// up to its first reply still streaming: a live event appends messages or
// replaces the streaming ones, so a newer record of the task reads only the
// replies from there on, not every reply of a long run at each look.
interface RepliesRead {
  readonly key: string;
  readonly saved: TaskRecord["artifacts"];
  readonly messages: readonly ChatMessage[];
  readonly count: number;
  readonly found: Map<string, TaskArtifact>;
}
const replies_read = new Map<string, RepliesRead>();
const REPLIES_READ_KEPT = 16;

function same_start(before: readonly ChatMessage[], now: readonly ChatMessage[], count: number): boolean {
  if (before === now) return true;
  if (count > now.length) return false;
  for (let index = 0; index < count; index += 1) if (before[index] !== now[index]) return false;
  return true;
}

function read_replies(
  task: TaskRecord, language: Language, only: { readonly runId: string | undefined } | undefined, runs: ReadonlyMap<string, TaskRun>,
  saved_by_source: ReadonlyMap<string, TaskArtifact>,
): Map<string, TaskArtifact> {
  const scope = `${task.id}\u0000${language}\u0000${only === undefined ? "" : JSON.stringify([only.runId ?? null])}`;
  const key = files_key(task, language);
  const { messages } = task;
  let read = replies_read.get(scope);
  if (read === undefined || read.key !== key || read.saved !== task.artifacts || !same_start(read.messages, messages, read.count)) {
    read = { key, saved: task.artifacts, messages, count: 0, found: new Map() };
  }
  let settled = read.count;
  while (settled < messages.length && messages[settled].streaming !== true) settled += 1;
  add_replies(task, language, only, runs, saved_by_source, read.found, read.count, settled);
  replies_read.delete(scope);
  replies_read.set(scope, { ...read, messages, count: settled });
  if (replies_read.size > REPLIES_READ_KEPT) replies_read.delete(replies_read.keys().next().value!);
  const found = new Map(read.found);
  add_replies(task, language, only, runs, saved_by_source, found, settled, messages.length);
  return found;
}

// The artifacts of the whole task, or with `only` of one run (those of
// replies in no run when it is undefined): an artifact's id names its run,
// so a run's own list holds the same artifacts as the task's list holds of
// it, in the same order.
function collect(task: TaskRecord, language: Language, only?: { readonly runId: string | undefined }): readonly TaskArtifact[] {
  if (task.demo === true) return [];
  const saved = saved_artifacts(task);
  const saved_by_source = new Map(saved.map((record) => [record.sourceId, record]));
  const runs = new Map(task.runs.map((run) => [run.id, run]));
  const found = read_replies(task, language, only, runs, saved_by_source);
  for (const artifact of tool_changes(task, runs, language, only)) add_found(found, saved_by_source, artifact);
  for (const record of saved) found.set(record.id, record);
  return [...found.values()].sort((a, b) => (a.createdAt < b.createdAt ? 1 : a.createdAt > b.createdAt ? -1 : 0));
}

function parse_object(text: string): JsonObject | undefined {
  if (!text.trimStart().startsWith("{")) return undefined;
  try {
    const value = JSON.parse(text) as JsonValue;
    return is_json_object(value) ? value : undefined;
  } catch {
    return undefined;
  }
}

const by_scope = memo_by_identity((_task: TaskRecord) => new Map<string, readonly TaskArtifact[]>());

function collect_kept(task: TaskRecord, language: Language, only?: { readonly runId: string | undefined }): readonly TaskArtifact[] {
  const cached = by_scope(task);
  const key = only === undefined ? language : JSON.stringify([language, only.runId ?? null]);
  let artifacts = cached.get(key);
  if (artifacts === undefined) {
    artifacts = collect(task, language, only);
    cached.set(key, artifacts);
  }
  return artifacts;
}

// The task's artifacts, newest first; none for a demo task.
export function collect_task_artifacts(task: TaskRecord, language: Language = "en"): readonly TaskArtifact[] {
  return collect_kept(task, language);
}

// The task's list when it is worked out already, else undefined.
export function kept_task_artifacts(task: TaskRecord, language: Language): readonly TaskArtifact[] | undefined {
  return by_scope(task).get(language);
}

// The artifacts of one run (of replies in no run when `run_id` is undefined),
// as the task's list holds them: what a reply's chips need, without reading
// every other run's calls.
export function collect_run_artifacts(task: TaskRecord, run_id: string | undefined, language: Language = "en"): readonly TaskArtifact[] {
  return collect_kept(task, language, { runId: run_id });
}

// The task's list worked out a step at a time (a block of a reply's links, a
// reply, or one run's calls, a step), for a caller that spreads it over several tasks of the page; each
// step's result is kept, so a newer record of the task goes over them again quickly.
export function* task_artifact_steps(task: TaskRecord, language: Language): Generator<void, readonly TaskArtifact[], void> {
  const kept = kept_task_artifacts(task, language);
  if (kept !== undefined || task.demo === true) return kept ?? collect_task_artifacts(task, language);
  const runs = new Map(task.runs.map((run) => [run.id, run]));
  // A step only where a reply is read: a newer record of a long task holds
  // thousands of replies read already, each a lookup.
  const reply_keys = new Map<TaskRun | undefined, string>();
  for (const message of task.messages) {
    if (message.role !== "assistant" || message.kind === "reasoning") continue;
    const run = message.runId === undefined ? undefined : runs.get(message.runId);
    let key = reply_keys.get(run);
    if (key === undefined) reply_keys.set(run, (key = reply_key(task, run, language)));
    if (by_message.get(message)?.key === key) continue;
    yield* reply_contents_steps(message);
    kept_reply_artifacts(task, message, run, language, key);
    yield;
  }
  for (const part of runs_in_event_order(task) ?? []) {
    run_changes(task, part, runs, language);
    yield;
  }
  return collect_task_artifacts(task, language);
}
