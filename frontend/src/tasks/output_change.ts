// Whether two records of one task differ only in what a run's output adds: a
// live event appends to the events and rebuilds the derived messages, and
// leaves every other field the very same value.
import type { TaskRecord } from "../state";

const OUTPUT_FIELDS: ReadonlySet<string> = new Set(["events", "messages"]);

export function differs_only_in_output(before: TaskRecord, after: TaskRecord): boolean {
  if (before === after) return true;
  const earlier = before as unknown as Record<string, unknown>;
  const later = after as unknown as Record<string, unknown>;
  const keys = Object.keys(earlier);
  if (keys.length !== Object.keys(later).length) return false;
  return keys.every((key) => OUTPUT_FIELDS.has(key) || (Object.hasOwn(later, key) && earlier[key] === later[key]));
}
