// Small workspaces and event streams for the event and parser tests. Every
// record is deep-frozen, so a transform that mutates its input throws.

import {
  deep_freeze, type ChatMessage, type MemberRunStatus, type RunMember, type RuntimeAdapter, type RuntimeEvent, type RuntimeEventKind,
  type TaskRecord, type TaskRun, type WorkspaceSnapshot,
} from "../state";
import { rebuild_member_messages } from "../events/derived_messages";
import { find_run_member, member_outputs } from "../events/member_output";

export function run_member(id: string, adapter: RuntimeAdapter, status: MemberRunStatus = "running"): RunMember {
  return {
    id, name: id, role: "Execution", runtimeId: adapter, modelId: "", model: "", status,
    runtime: { id: adapter, name: adapter, executable: adapter, adapter, enabled: true, args: [], defaultModel: "" },
  };
}

export function task_run(id: string, members: readonly RunMember[]): TaskRun {
  return { id, createdAt: "2026-01-01T00:00:00.000Z", directory: "/w", workingDirectories: ["/w"], prompt: "p", members };
}

export function task_record(id: string, runs: readonly TaskRun[], extra: Partial<TaskRecord> = {}): TaskRecord {
  return {
    id, title: id, directory: "/w", workingDirectories: ["/w"], mode: "solo", members: [],
    createdAt: "2026-01-01T00:00:00.000Z", messages: [], runs, events: [], ...extra,
  };
}

export function workspace(tasks: readonly TaskRecord[]): WorkspaceSnapshot {
  return deep_freeze({ version: 2, goals: [], agents: [], settings: { runtimes: [], models: [] }, tasks });
}

// A single-task workspace: task "t", run "r", one member "m" of the adapter.
export function one_member_workspace(adapter: RuntimeAdapter, status: MemberRunStatus = "running"): WorkspaceSnapshot {
  return workspace([task_record("t", [task_run("r", [run_member("m", adapter, status)])])]);
}

// Event times one second apart from a fixed start, so order is visible.
export function at(second: number): string {
  return new Date(Date.UTC(2026, 0, 1, 0, 0, second)).toISOString();
}

let next_event = 0;

export function runtime_event(kind: RuntimeEventKind, text = "", extra: Partial<RuntimeEvent> = {}): RuntimeEvent {
  next_event += 1;
  return deep_freeze({
    id: `e${next_event}`, taskId: "t", runId: "r", memberId: "m", timestamp: at(next_event % 3600), kind, text,
    ...extra,
  });
}

// One stdout event per line, each with its line feed.
export function line_events(records: readonly unknown[], extra: Partial<RuntimeEvent> = {}): RuntimeEvent[] {
  return records.map((record) => runtime_event("stdout", `${JSON.stringify(record)}\n`, extra));
}

export function first_task(snapshot: WorkspaceSnapshot): TaskRecord {
  return snapshot.tasks[0];
}

export function first_member(snapshot: WorkspaceSnapshot): RunMember {
  return snapshot.tasks[0].runs[0].members[0];
}

const encoder = new TextEncoder();
const decoder = new TextDecoder("utf-8", { fatal: true });

// Cuts a text's UTF-8 bytes into chunks of the given sizes in turn, never
// inside a character, as the native side cuts a line into events.
export function cut_utf8(text: string, sizes: readonly number[]): string[] {
  const bytes = encoder.encode(text);
  const chunks: string[] = [];
  let position = 0;
  for (let turn = 0; position < bytes.length; turn += 1) {
    let end = Math.min(bytes.length, position + Math.max(1, sizes[turn % sizes.length]));
    while (end < bytes.length && end > position && (bytes[end] & 0xc0) === 0x80) end -= 1;
    if (end === position) {
      end += 1;
      while (end < bytes.length && (bytes[end] & 0xc0) === 0x80) end += 1;
    }
    chunks.push(decoder.decode(bytes.subarray(position, end)));
    position = end;
  }
  return chunks;
}

// The task's messages after a live event as a rebuild from scratch gives
// them: the event's member's messages derived again over the whole list
// before it, from the member's outputs after it.
export function messages_rebuilt_from_scratch(before: TaskRecord, after: TaskRecord, event: RuntimeEvent): readonly ChatMessage[] {
  const found = find_run_member(after, event.runId, event.memberId);
  const rebuilds = ["stdout", "completed", "failed", "stopped"].includes(event.kind);
  if (found === undefined || !rebuilds || after.events === before.events) return before.messages;
  return rebuild_member_messages(before.messages, event.runId, event.memberId, member_outputs(after, found.run, found.member));
}
