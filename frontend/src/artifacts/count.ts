// How many artifacts a task's list holds, found without making them. The
// "Artifacts" tab shows its count while it is closed; a long history's
// replies refer to thousands of links, and making an artifact of each (its
// name, kind and id, a parsed address) for a count alone held megabytes for
// nothing. The count takes each candidate's id and the run it is listed
// under: the list holds one artifact per id, so the count is the number of
// ids, by the same rules as the list (a saved copy in place of an inline
// document, saved records listed always, a file a tool changed taken once).
import { memo_by_identity, type ChatMessage, type TaskRecord, type TaskRun } from "../state";
import type { Language } from "../text/both_texts";
import { runs_in_event_order } from "../trace";
import { artifact_id, kept_task_artifacts, run_changes, run_directory, tool_changes } from "./collect";
import { resolve_relative_path } from "./paths";
import { reply_contents, reply_contents_steps } from "./reply_documents";
import { saved_artifacts } from "./saved";
import { task_replies, type ReplyScope } from "./unread_replies";

// What a reply adds to the list: the source ids of its inline documents (a
// saved copy may stand in for one) and the ids of the links it refers to, as
// one text of lines (an id is JSON text, with no line break of its own): a
// long history keeps one string per reply rather than thousands of small ones.
interface ReplyIds {
  readonly key: string;
  readonly documents: readonly string[];
  readonly links: string;
}

// Kept with the message object, so that a newer record of a streaming task
// costs a lookup per reply and not its links again.
const by_message = new WeakMap<ChatMessage, ReplyIds>();

// What a reply's ids depend on besides the reply.
function reply_ids_key(task: TaskRecord, run: TaskRun | undefined): string {
  return JSON.stringify([task.id, run_directory(task, run)]);
}

function reply_ids(task: TaskRecord, message: ChatMessage, run: TaskRun | undefined, key: string): ReplyIds {
  const cached = by_message.get(message);
  if (cached !== undefined && cached.key === key) return cached;
  const contents = reply_contents(message);
  const documents = contents.documents.map((document) => `${message.id}:block:${document.number}`);
  if (contents.whole_html !== null) documents.push(message.id);
  const directory = run_directory(task, run);
  const at = { runId: message.runId, sourceId: message.id };
  const links = contents.links.map(({ target, web }) => artifact_id(task.id, web
    ? { ...at, url: target }
    : { ...at, path: resolve_relative_path(target, directory) })).join("\n");
  const ids: ReplyIds = { key, documents, links };
  by_message.set(message, ids);
  return ids;
}

// The replies the list reads, with their runs.
function* listed_replies(task: TaskRecord, runs: ReadonlyMap<string, TaskRun>, only?: ReplyScope) {
  for (const message of task_replies(task, only)) yield { message, run: message.runId === undefined ? undefined : runs.get(message.runId) };
}

function count(task: TaskRecord, language: Language, only?: ReplyScope): number {
  if (task.demo === true) return 0;
  const saved = saved_artifacts(task);
  const saved_sources = new Set(saved.map((record) => record.sourceId));
  const runs = new Map(task.runs.map((run) => [run.id, run]));
  // Each id listed, with the run of the artifact listed under it. A tool's
  // file in place of a reply's mention of it has the same run: the id names it.
  const listed = new Map<string, string | undefined>();
  const keys = new Map<TaskRun | undefined, string>();
  for (const { message, run } of listed_replies(task, runs, only)) {
    let key = keys.get(run);
    if (key === undefined) keys.set(run, (key = reply_ids_key(task, run)));
    const ids = reply_ids(task, message, run, key);
    for (const source of ids.documents) if (!saved_sources.has(source)) listed.set(artifact_id(task.id, { sourceId: source }), message.runId);
    if (ids.links !== "") for (const id of ids.links.split("\n")) listed.set(id, message.runId);
  }
  for (const artifact of tool_changes(task, runs, language, only)) listed.set(artifact.id, artifact.runId);
  for (const record of saved) listed.set(record.id, record.runId);
  if (only === undefined) return listed.size;
  let of_run = 0;
  for (const run_id of listed.values()) if (run_id === only.runId) of_run += 1;
  return of_run;
}

const by_scope = memo_by_identity((_task: TaskRecord) => new Map<string, number>());

const scope_key = (language: Language, run_id: string | null) => JSON.stringify([language, run_id]);

// The count when it is known already: counted, or the length of a list made.
export function kept_artifact_count(task: TaskRecord, language: Language): number | undefined {
  return by_scope(task).get(scope_key(language, null)) ?? kept_task_artifacts(task, language)?.length;
}

// How many artifacts the task's list holds, or with `run_id` the list of
// that past run (its own artifacts among those found in it).
export function count_task_artifacts(task: TaskRecord, language: Language = "en", run_id: string | null = null): number {
  const counts = by_scope(task);
  const key = scope_key(language, run_id);
  let counted = counts.get(key) ?? (run_id === null ? kept_task_artifacts(task, language)?.length : undefined);
  if (counted === undefined) counts.set(key, (counted = count(task, language, run_id === null ? undefined : { runId: run_id })));
  return counted;
}

// The task's count worked out a step at a time (a block of a reply's links,
// a reply, or one run's calls, a step), as the list is for a long history; each step's result is
// kept, so a newer record of the task goes over them again quickly.
export function* artifact_count_steps(task: TaskRecord, language: Language): Generator<void, number, void> {
  if (kept_artifact_count(task, language) !== undefined || task.demo === true) return count_task_artifacts(task, language);
  const runs = new Map(task.runs.map((run) => [run.id, run]));
  const keys = new Map<TaskRun | undefined, string>();
  for (const { message, run } of listed_replies(task, runs)) {
    let key = keys.get(run);
    if (key === undefined) keys.set(run, (key = reply_ids_key(task, run)));
    if (by_message.get(message)?.key === key) continue;
    yield* reply_contents_steps(message);
    reply_ids(task, message, run, key);
    yield;
  }
  for (const part of runs_in_event_order(task) ?? []) {
    run_changes(task, part, runs, language);
    yield;
  }
  return count_task_artifacts(task, language);
}
