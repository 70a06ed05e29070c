import { useEffect, useReducer, useRef } from "react";
import { replies_read_at_once } from "../../artifacts";
import type { TaskRecord } from "../../state";
import { after_frame, after_pause_and_frame } from "../../store/after_paint";
import type { Language } from "../../text/both_texts";

// A task of at most this many events, whose replies not yet read are short,
// has what it shows of its artifacts (the list, the tab's count) worked out
// as it is drawn. A longer history's reads every run's calls and every reply
// (seconds for a hundred thousand events), and a long reply's links take a
// Markdown parse of each of its blocks: it is worked out once the frame
// showing the task is painted, a slice at a time between the page's other
// work, so the conversation shows and answers while it is found.
const AT_ONCE_EVENTS = 2_000;
const SLICE_MS = 8;

// Runs `steps` once the next frame is painted, in slices of about SLICE_MS
// with a frame and a pause as long between them (one a task where the window
// draws no frames), then calls `done`; gives the function that stops it (the
// steps done so far stay done).
export function steps_in_slices(steps: Iterator<unknown>, done: () => void): () => void {
  let stopped = false;
  const slice = () => {
    if (stopped) return;
    const started = performance.now();
    while (steps.next().done !== true) {
      const now = performance.now();
      if (now < started + SLICE_MS) continue;
      // A step (one run's calls) can take longer than a slice on a busy
      // machine: the page gets as long again before the next, so the work
      // takes at most half its time and what it waits on is not held up.
      // Slices chained by timers alone held the engine's frames back: a
      // frame is drawn between any two.
      after_pause_and_frame(slice, now - started);
      return;
    }
    done();
  };
  after_frame(slice);
  return () => {
    stopped = true;
  };
}

interface Job {
  readonly listeners: Set<() => void>;
  stop: () => void;
}

// How one thing about a task's artifacts is found: what is known already, the
// whole of it at once, or a step at a time ending in it.
export interface StepwiseFinding<T> {
  readonly kept: (task: TaskRecord, language: Language) => T | undefined;
  readonly at_once: (task: TaskRecord, language: Language) => T;
  readonly steps: (task: TaskRecord, language: Language) => Generator<void, T, void>;
}

// A hook giving what `finding` finds of a task: at once for a short history;
// for a long one, what was last found for the same task until it is found again,
// else undefined. Not `wanted`, it finds nothing and gives undefined.
export function stepwise_hook<T>(finding: StepwiseFinding<T>) {
  // One job per task record and language, shared by the views that wait for it.
  const jobs = new WeakMap<TaskRecord, Map<Language, Job>>();

  function wait_for(task: TaskRecord, language: Language, listener: () => void): () => void {
    let by_language = jobs.get(task);
    if (by_language === undefined) jobs.set(task, (by_language = new Map<Language, Job>()));
    const started = by_language.get(language);
    const job: Job = started ?? { listeners: new Set(), stop: () => undefined };
    if (started === undefined) {
      const jobs_of_task = by_language;
      by_language.set(language, job);
      job.stop = steps_in_slices(finding.steps(task, language), () => {
        jobs_of_task.delete(language);
        for (const each of job.listeners) each();
      });
    }
    job.listeners.add(listener);
    return () => {
      job.listeners.delete(listener);
      if (job.listeners.size > 0) return;
      // Nobody waits any more (another task is shown, or a newer record of
      // this one): the steps done so far are kept for the next job.
      job.stop();
      if (by_language.get(language) === job) by_language.delete(language);
    };
  }

  return function use_found(task: TaskRecord, language: Language, wanted = true): T | undefined {
    const [, found] = useReducer((count: number) => count + 1, 0);
    const at_once = () => task.demo === true || (task.events.length <= AT_ONCE_EVENTS && replies_read_at_once(task));
    const value = !wanted ? null : finding.kept(task, language) ?? (at_once() ? finding.at_once(task, language) : undefined);
    const last = useRef<{ readonly task_id: string; readonly value: T } | null>(null);
    if (value !== undefined && value !== null) last.current = { task_id: task.id, value };
    const given = value === null ? undefined : value ?? (last.current?.task_id === task.id ? last.current.value : undefined);
    // Found the same as what is shown meanwhile (a streaming task's count
    // mostly stays as it was), the view is not drawn again for it: the next
    // draw reads it as kept.
    useEffect(() => (value === undefined ? wait_for(task, language, () => {
      if (given === undefined || !Object.is(finding.kept(task, language), given)) found();
    }) : undefined), [task, language, value]);
    return given;
  };
}
