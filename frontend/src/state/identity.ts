// The identity rule: a transform that changes nothing returns its very input,
// and one that changes something shares every record it did not change. These
// helpers keep that rule cheap on the hot paths without an immutable library.

import type { TaskRecord, WorkspaceSnapshot } from "./snapshot";

// Every element mapped; the list itself when no element changed.
export function map_shared<T>(list: readonly T[], transform: (item: T, index: number) => T): readonly T[] {
  let copy: T[] | undefined;
  for (let index = 0; index < list.length; index += 1) {
    const item = list[index];
    const next = transform(item, index);
    if (next !== item && copy === undefined) copy = list.slice(0, index);
    if (copy !== undefined) copy.push(next);
  }
  return copy ?? list;
}

// The list with one element replaced; the list itself when it is that element.
export function replace_at<T>(list: readonly T[], index: number, item: T): readonly T[] {
  if (list[index] === item) return list;
  const copy = list.slice();
  copy[index] = item;
  return copy;
}

// A task list made from another by replacing one task, with the list it
// came from and the place: a reader that looked at the list before finds
// what changed without comparing every task. The list before is held
// weakly, so that no old list (and its tasks' histories) is kept by it.
interface Replaced {
  readonly base: WeakRef<readonly TaskRecord[]>;
  readonly index: number;
}
const replaced_from = new WeakMap<readonly TaskRecord[], Replaced>();

//
// `unseen` holds lists that no reader has been given yet (those a batch of
// live events made): such a list made by replacing the same place has that
// place replaced again in place, so a batch copies the list once, not once
// per event.
export function replace_task_at(
  tasks: readonly TaskRecord[], index: number, task: TaskRecord, unseen?: ReadonlySet<object>,
): readonly TaskRecord[] {
  if (tasks[index] !== task && unseen?.has(tasks) === true && replaced_from.get(tasks)?.index === index) {
    (tasks as TaskRecord[])[index] = task;
    return tasks;
  }
  const next = replace_at(tasks, index, task);
  if (next !== tasks) replaced_from.set(next, { base: new WeakRef(tasks), index });
  return next;
}

// A batch of live events replaces its tasks once per event.
const MAX_REPLACEMENTS = 64;

// The distinct places where `after` may differ from `before` (every other
// place holds the very same task), when `after` was made from `before` by
// replace_task_at alone; null when not known so.
export function replaced_places(before: readonly TaskRecord[], after: readonly TaskRecord[]): readonly number[] | null {
  const places: number[] = [];
  let list: readonly TaskRecord[] | undefined = after;
  for (let steps = 0; list !== before; steps += 1) {
    const step: Replaced | undefined = list === undefined || steps === MAX_REPLACEMENTS ? undefined : replaced_from.get(list);
    if (step === undefined) return null;
    if (!places.includes(step.index)) places.push(step.index);
    list = step.base.deref();
  }
  return places;
}

// The record with the patch's fields set; the record itself when each field
// already holds that very value. A field patched to `undefined` is removed.
export function assign<T extends object>(record: T, patch: Partial<T>): T {
  const current = record as Record<string, unknown>;
  const changes = patch as Record<string, unknown>;
  let changed = false;
  // Read with `for ... in`, which makes no list of the keys: every live event
  // assigns to its member, run, task and snapshot.
  for (const key in changes) {
    if (!Object.hasOwn(changes, key)) continue;
    const value = changes[key];
    if (value === undefined ? key in current : current[key] !== value) {
      changed = true;
      break;
    }
  }
  if (!changed) return record;
  const next: Record<string, unknown> = { ...current };
  for (const key in changes) {
    if (!Object.hasOwn(changes, key)) continue;
    const value = changes[key];
    if (value === undefined) delete next[key];
    else next[key] = value;
  }
  return next as T;
}

// The snapshot with the task of `id` replaced by what `change` makes of it;
// the very snapshot when there is no such task or it comes back unchanged.
export function with_task(
  snapshot: WorkspaceSnapshot, id: string, change: (task: TaskRecord) => TaskRecord,
): WorkspaceSnapshot {
  const index = snapshot.tasks.findIndex((task) => task.id === id);
  if (index < 0) return snapshot;
  return assign(snapshot, { tasks: replace_task_at(snapshot.tasks, index, change(snapshot.tasks[index])) });
}

// `compute` remembered per key object: records are immutable, so a record
// that changed comes as a new object and is computed afresh, and one nobody
// holds any more is forgotten with its value.
export function memo_by_identity<K extends object, V>(compute: (key: K) => V): (key: K) => V {
  const values = new WeakMap<K, V>();
  return (key) => {
    if (values.has(key)) return values.get(key) as V;
    const value = compute(key);
    values.set(key, value);
    return value;
  };
}

// Freezes a value and everything reachable from it; tests hand frozen inputs
// to transforms so that a mutation throws instead of passing unnoticed.
export function deep_freeze<T>(value: T): T {
  if (typeof value === "object" && value !== null && !Object.isFrozen(value)) {
    Object.freeze(value);
    for (const key of Object.keys(value)) deep_freeze((value as Record<string, unknown>)[key]);
  }
  return value;
}
