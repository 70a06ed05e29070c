// Whether a change only added what runs output: a live event appends to its
// task's events and rebuilds the derived messages, and leaves every other
// field, and every other record, the very same value.
import { replaced_places, type TaskRecord, type WorkspaceSnapshot } from "../state";

const OUTPUT_FIELDS: ReadonlySet<string> = new Set(["events", "messages"]);
const TASKS: ReadonlySet<string> = new Set(["tasks"]);

// The two records hold the very same values, the fields named in `apart` aside.
export function same_fields_apart_from(before: object, after: object, apart: ReadonlySet<string>): boolean {
  const earlier = before as Record<string, unknown>;
  const later = after as Record<string, unknown>;
  const keys = Object.keys(earlier);
  if (keys.length !== Object.keys(later).length) return false;
  return keys.every((key) => apart.has(key) || (Object.hasOwn(later, key) && earlier[key] === later[key]));
}

export function differs_only_in_output(before: TaskRecord, after: TaskRecord): boolean {
  return before === after || same_fields_apart_from(before, after, OUTPUT_FIELDS);
}

function task_differs_only_in_output(before: WorkspaceSnapshot, after: WorkspaceSnapshot, index: number): boolean {
  const task = before.tasks[index];
  const other = after.tasks[index];
  return task === other || (task.id === other.id && differs_only_in_output(task, other));
}

// Every task that changed kept its id and differs only in output.
export function workspace_differs_only_in_output(before: WorkspaceSnapshot, after: WorkspaceSnapshot): boolean {
  if (before === after) return true;
  if (!same_fields_apart_from(before, after, TASKS) || before.tasks.length !== after.tasks.length) return false;
  return before.tasks.every((_, index) => task_differs_only_in_output(before, after, index));
}

// The same, knowing that `between` differs from `before` only in output: when
// `after` replaced only some of `between`'s tasks, only those are looked at.
export function workspace_differs_only_in_output_since(
  before: WorkspaceSnapshot, between: WorkspaceSnapshot, after: WorkspaceSnapshot,
): boolean {
  const places = replaced_places(between.tasks, after.tasks);
  if (places === null || !same_fields_apart_from(between, after, TASKS)) return workspace_differs_only_in_output(before, after);
  return places.every((index) => task_differs_only_in_output(before, after, index));
}

// The same workspace outline: both loaded, and only output added between them.
export function same_workspace_outline(before: WorkspaceSnapshot | null, after: WorkspaceSnapshot | null): boolean {
  return before !== null && after !== null && workspace_differs_only_in_output(before, after);
}
