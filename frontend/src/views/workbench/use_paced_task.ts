import { useEffect, useRef, useState } from "react";
import type { TaskRecord } from "../../state";
import { use_live_task_paced } from "./live_task";

// While a run streams, the task record changes with every event. What derives
// a whole list from it (the trace, the artifacts) follows it at most this
// often, and settles on the last record once the events stop.
const INTERVAL_MS = 250;

// Takes a new value at most once per tick of a clock shared by every caller:
// views that follow one record take the same one at the same moment, so what
// they derive from it (cached by the record) is worked out once, not per view.
export function use_throttled<T>(value: T, interval_ms: number): T {
  const [shown, set_shown] = useState(value);
  const last_taken = useRef(-Infinity);
  useEffect(() => {
    if (Object.is(value, shown)) return undefined;
    const take = () => {
      last_taken.current = performance.now();
      set_shown(value);
    };
    const now = performance.now();
    const tick = Math.floor(now / interval_ms);
    if (tick > Math.floor(last_taken.current / interval_ms)) {
      take();
      return undefined;
    }
    const timer = setTimeout(take, (tick + 1) * interval_ms - now);
    return () => clearTimeout(timer);
  }, [value, shown, interval_ms]);
  return shown;
}

const any_change = () => true;
// The next tick of the clock use_throttled's callers share.
const next_tick = (taken_at: number) => (Math.floor(taken_at / INTERVAL_MS) + 1) * INTERVAL_MS;

// The live task, where a change that `minor(shown, next)` lets wait is read
// at the next tick of the same clock, and any other at once; undefined where
// the live workspace is not given.
export function use_live_task_at_tick(
  task: TaskRecord, minor: (shown: TaskRecord, next: TaskRecord) => boolean,
): TaskRecord | undefined {
  return use_live_task_paced(task, minor, next_tick);
}

// The live task, read at most four times a second: the store's record is
// read without drawing the view for the live events between two ticks.
export function use_paced_live_task(task: TaskRecord): TaskRecord {
  const live = use_live_task_paced(task, any_change, next_tick);
  const paced = use_throttled(task, INTERVAL_MS);
  if (live !== undefined) return live;
  return paced.id === task.id ? paced : task;
}
