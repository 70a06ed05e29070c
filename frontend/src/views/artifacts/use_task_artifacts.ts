import { useEffect, useReducer, useRef } from "react";
import { collect_task_artifacts, kept_task_artifacts, task_artifact_steps, type TaskArtifact } from "../../artifacts";
import type { TaskRecord } from "../../state";
import { after_next_paint } from "../../store/after_paint";
import type { Language } from "../../text/both_texts";

// A task of at most this many events has its artifact list worked out as it
// is drawn. A longer history's list reads every run's calls and every reply
// (seconds for a hundred thousand events): it is worked out once the frame
// showing the task is painted, a slice at a time between the page's other
// work, so the conversation shows and answers while it is found.
const AT_ONCE_EVENTS = 2_000;
const SLICE_MS = 8;

interface Job {
  readonly listeners: Set<() => void>;
  timer: ReturnType<typeof setTimeout> | null;
}

// One job per task record and language, shared by the views that wait for it.
const jobs = new WeakMap<TaskRecord, Map<Language, Job>>();

function wait_for_list(task: TaskRecord, language: Language, listener: () => void): () => void {
  let by_language = jobs.get(task);
  if (by_language === undefined) jobs.set(task, (by_language = new Map<Language, Job>()));
  const started = by_language.get(language);
  const job: Job = started ?? { listeners: new Set(), timer: null };
  if (started === undefined) {
    const jobs_of_task = by_language;
    const steps = task_artifact_steps(task, language);
    const slice = () => {
      job.timer = null;
      const started = performance.now();
      while (!steps.next().done) {
        const now = performance.now();
        if (now < started + SLICE_MS) continue;
        // A step (one run's calls) can take longer than a slice on a busy
        // machine: the page gets as long again before the next, so the list
        // takes at most half its time and what it waits on is not held up.
        job.timer = setTimeout(slice, now - started);
        return;
      }
      jobs_of_task.delete(language);
      for (const each of job.listeners) each();
    };
    by_language.set(language, job);
    after_next_paint(() => {
      if (job.listeners.size > 0) slice();
    });
  }
  job.listeners.add(listener);
  return () => {
    job.listeners.delete(listener);
    if (job.listeners.size > 0) return;
    // Nobody waits any more (another task is shown, or a newer record of
    // this one): the steps done so far are kept for the next job.
    if (job.timer !== null) clearTimeout(job.timer);
    job.timer = null;
    if (by_language.get(language) === job) by_language.delete(language);
  };
}

// The task's artifacts, newest first; while a long history's list is still
// being found, the list last found for the same task, else undefined. Not
// `wanted`, it finds nothing and gives undefined.
export function use_task_artifacts(task: TaskRecord, language: Language, wanted = true): readonly TaskArtifact[] | undefined {
  const [, found] = useReducer((count: number) => count + 1, 0);
  const at_once = task.demo === true || task.events.length <= AT_ONCE_EVENTS;
  const list = !wanted ? null : kept_task_artifacts(task, language) ?? (at_once ? collect_task_artifacts(task, language) : undefined);
  const last = useRef<{ readonly task_id: string; readonly list: readonly TaskArtifact[] } | null>(null);
  useEffect(() => (list === undefined ? wait_for_list(task, language, found) : undefined), [task, language, list]);
  if (list === null) return undefined;
  if (list !== undefined) {
    last.current = { task_id: task.id, list };
    return list;
  }
  return last.current?.task_id === task.id ? last.current.list : undefined;
}
