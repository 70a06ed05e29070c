// A running member's whole stdout lines as JSON objects: the trace joins
// lines that arrived split over several events before they are read here.

import type { JsonObject } from "../state";
import type { RunMember, TaskRecord, TaskRun } from "../state";
import { build_trace_entries } from "../trace";

export function parse_object(text: string): JsonObject | undefined {
  if (!text.trimStart().startsWith("{")) return undefined;
  try {
    const value: unknown = JSON.parse(text);
    return value !== null && typeof value === "object" && !Array.isArray(value) ? (value as JsonObject) : undefined;
  } catch {
    return undefined;
  }
}

// The stdout objects of every member of the run, in order, with their member.
export function stdout_objects(task: TaskRecord, run: TaskRun): { memberId: string; line: JsonObject }[] {
  const lines: { memberId: string; line: JsonObject }[] = [];
  for (const entry of build_trace_entries(task, run)) {
    if (entry.kind !== "stdout") continue;
    const line = parse_object(entry.text);
    if (line !== undefined) lines.push({ memberId: entry.memberId, line });
  }
  return lines;
}

export function member_of(run: TaskRun, member_id: string): RunMember | undefined {
  return run.members.find((member) => member.id === member_id);
}
