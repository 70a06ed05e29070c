import { createContext, useCallback, useContext, useEffect, useRef, useState } from "react";
import type { TaskRecord } from "../../state";
import type { StoreView } from "../../store/workspace_store";
import { use_live_workspace_view } from "../../store/use_workspace_store";
import { differs_only_in_output } from "../../tasks/output_change";

// Whether the views below read their task as the store has it now. The
// workbench's frame (dialogs, panels, layout) is drawn from the workspace's
// outline, kept while live events only add output; what shows output reads
// the store itself, so a live event redraws only that.
export const LiveTaskContext = createContext(false);

const same_record = (before: TaskRecord, after: TaskRecord) => before === after;

// `task` as it is now: the live record, where the live workspace is given
// and still holds the task. While `same(shown, next)` says the view would
// show nothing new, the record shown is kept and the view is not drawn: a
// view that shows little of a streaming task costs a comparison a frame,
// not a render and a commit.
export function use_live_task(task: TaskRecord, same: (shown: TaskRecord, next: TaskRecord) => boolean = same_record): TaskRecord {
  const live = useContext(LiveTaskContext);
  // Where the task stood last time: a live event replaces records in place.
  const at = useRef(-1);
  const shown = useRef<TaskRecord | undefined>(undefined);
  const { id } = task;
  const select = useCallback((view: StoreView) => {
    const tasks = view.state?.tasks ?? [];
    if (tasks[at.current]?.id !== id) at.current = tasks.findIndex((each) => each.id === id);
    const next: TaskRecord | undefined = tasks[at.current];
    const before = shown.current;
    if (next !== undefined && before !== undefined && before.id === id && same(before, next)) return before;
    shown.current = next;
    return next;
  }, [id, same]);
  return use_live_workspace_view(live, select) ?? task;
}

// `task` as the store has it, where the live workspace is given and still
// holds it; else undefined. A change that `minor(shown, next)` lets wait is
// taken no sooner than `next_take(when the shown record was taken)`: until
// then the view is not drawn for it, and the record it waited for is taken
// then. Any other change is taken at once.
export function use_live_task_paced(
  task: TaskRecord, minor: (shown: TaskRecord, next: TaskRecord) => boolean, next_take: (taken_at: number) => number,
): TaskRecord | undefined {
  const live = useContext(LiveTaskContext);
  const at = useRef(-1);
  const kept = useRef<{ readonly record: TaskRecord; readonly taken_at: number } | null>(null);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  // Bumped when a waiting change is due, which makes the view read the store again.
  const [due, set_due] = useState(0);
  useEffect(() => () => {
    if (timer.current !== null) clearTimeout(timer.current);
    timer.current = null;
  }, []);
  const { id } = task;
  const select = useCallback((view: StoreView) => {
    const tasks = view.state?.tasks ?? [];
    if (tasks[at.current]?.id !== id) at.current = tasks.findIndex((each) => each.id === id);
    const next: TaskRecord | undefined = tasks[at.current];
    const shown = kept.current;
    if (next === undefined || next === shown?.record) return next;
    const now = performance.now();
    if (shown !== null && shown.record.id === id && now < next_take(shown.taken_at) && minor(shown.record, next)) {
      timer.current ??= setTimeout(() => {
        timer.current = null;
        set_due((count) => count + 1);
      }, Math.max(0, next_take(shown.taken_at) - now));
      return shown.record;
    }
    kept.current = { record: next, taken_at: now };
    return next;
    // A new selector once a waiting change is due: the store's reader calls it again.
  }, [id, minor, next_take, due]);
  return use_live_workspace_view(live, select);
}

// What the parts that show neither output nor messages are given: the record
// seen before while only output was added. Never read for its events or messages.
export function same_outline(before: TaskRecord | undefined, after: TaskRecord | undefined): boolean {
  return before !== undefined && after !== undefined && differs_only_in_output(before, after);
}
