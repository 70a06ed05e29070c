// Where a task stands in a task list, by id, without a search per look. A
// live event replaces one task in place, so a new list usually holds the same
// ids at the same places as the one looked at before: its positions are then
// taken over after a pass that compares records (and ids only where a record
// changed), not rebuilt. The first of two tasks with one id is the one found,
// as `find` would.

import { replaced_places } from "./identity";
import type { TaskRecord } from "./snapshot";

const positions_of = new WeakMap<readonly TaskRecord[], ReadonlyMap<string, number>>();
// The list whose positions were worked out last.
let last: WeakRef<readonly TaskRecord[]> | null = null;

function same_ids(before: readonly TaskRecord[], after: readonly TaskRecord[]): boolean {
  const places = replaced_places(before, after);
  if (places !== null) return places.every((index) => before[index].id === after[index].id);
  if (before.length !== after.length) return false;
  for (let index = 0; index < after.length; index += 1) {
    if (before[index] !== after[index] && before[index].id !== after[index].id) return false;
  }
  return true;
}

// Each id's first place in the list. The very same map while the ids stand
// where they stood in the list looked at before, so that a caller may keep
// what it found by place for as long as the map is the same.
export function task_positions(tasks: readonly TaskRecord[]): ReadonlyMap<string, number> {
  const known = positions_of.get(tasks);
  if (known !== undefined) return known;
  const before = last?.deref();
  const taken = before === undefined ? undefined : positions_of.get(before);
  let found: ReadonlyMap<string, number>;
  if (before !== undefined && taken !== undefined && same_ids(before, tasks)) {
    found = taken;
  } else {
    const built = new Map<string, number>();
    tasks.forEach((task, index) => {
      if (!built.has(task.id)) built.set(task.id, index);
    });
    found = built;
  }
  positions_of.set(tasks, found);
  last = new WeakRef(tasks);
  return found;
}

// The index of the first task with this id, or -1.
export function task_position(tasks: readonly TaskRecord[], id: string): number {
  return task_positions(tasks).get(id) ?? -1;
}
