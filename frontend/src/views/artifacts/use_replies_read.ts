import { useEffect, useReducer, useRef } from "react";
import { read_replies_steps, replies_read_at_once } from "../../artifacts";
import type { TaskRecord } from "../../state";
import { steps_in_slices } from "./use_found_in_steps";

interface Reading {
  readonly task: TaskRecord;
  readonly runs: string;
  readonly stop: () => void;
}

// Whether a run's replies are read for their artifacts, so that its list
// (a reply's chips) is found at once: those of little text are read as the
// view is drawn; others are read once the frame is painted, between frames,
// and the view is drawn again when they are. Gives the test, asked for the
// runs the view draws.
export function use_replies_read(task: TaskRecord): (run_id: string | undefined) => boolean {
  const [, read] = useReducer((count: number) => count + 1, 0);
  // The runs asked for in this draw whose replies wait to be read.
  const waiting = new Set<string | undefined>();
  const reading = useRef<Reading | null>(null);
  useEffect(() => {
    const runs = JSON.stringify([...waiting].map((run_id) => run_id ?? null));
    const current = reading.current;
    if (current !== null && current.task === task && current.runs === runs) return;
    current?.stop();
    reading.current = null;
    if (waiting.size === 0) return;
    const steps = (function* () {
      for (const run_id of waiting) yield* read_replies_steps(task, { runId: run_id });
    })();
    reading.current = { task, runs, stop: steps_in_slices(steps, read) };
  });
  useEffect(() => () => reading.current?.stop(), []);
  return (run_id) => {
    if (replies_read_at_once(task, { runId: run_id })) return true;
    waiting.add(run_id);
    return false;
  };
}
