// How runtime events change the workspace: one live event at a time, a batch
// read back from traces, and the reconciliation with the turns the native side
// reports live after a reload. Each returns its very input when nothing
// changed and shares every record it did not change.

import { settle_plan_steps } from "../tasks/settle_plan_steps";
import {
  append_events, assign, holds_event_id, map_shared, replace_at, replace_task_at, type MemberRunStatus, type RunMember, type RuntimeEvent, type TaskRecord, type TaskRun,
  type WorkspaceSnapshot,
} from "../state";
import { compact_event, type NameSource } from "./compact_events";
import { update_member_messages } from "./derived_messages";
import { advance_member_output, member_session_id } from "./member_output";
import { EVENT_KINDS, next_member_status } from "./member_status";

// Kinds after which the member's derived messages are rebuilt.
const REBUILDING_KINDS: ReadonlySet<string> = new Set(["stdout", "completed", "failed", "stopped"]);
const KIND_NAMES: ReadonlyMap<string, string> = new Map([...EVENT_KINDS].map((kind) => [kind, kind]));

// Where an event goes, and the names its kept copy takes from there: the
// very strings of the task, run and member it was matched to (and of its
// kind), as a history read keeps them, instead of a copy of each for every
// event of a long run.
class EventPlace implements NameSource {
  constructor(
    readonly task_index: number,
    readonly task: TaskRecord,
    readonly run_index: number,
    readonly run: TaskRun,
    readonly member_index: number,
    readonly member: RunMember,
  ) {}

  of<T>(value: T): T {
    if (value === this.task.id) return this.task.id as T;
    if (value === this.run.id) return this.run.id as T;
    if (value === this.member.id) return this.member.id as T;
    return (KIND_NAMES.get(value as string) ?? value) as T;
  }

  time(timestamp: string): string {
    const last = this.task.events.at(-1)?.timestamp;
    return timestamp === last ? last : timestamp;
  }
}

// The first record of that id (not a demo's), looked for without a callback made per event.
function index_of_id(records: readonly { readonly id: string; readonly demo?: boolean }[], id: string): number {
  for (let index = 0; index < records.length; index += 1) if (records[index].id === id && records[index].demo !== true) return index;
  return -1;
}

function find_target(snapshot: WorkspaceSnapshot, event: RuntimeEvent): EventPlace | undefined {
  if (!EVENT_KINDS.has(event.kind)) return undefined;
  const task_index = index_of_id(snapshot.tasks, event.taskId);
  if (task_index < 0) return undefined;
  const task = snapshot.tasks[task_index];
  const run_index = index_of_id(task.runs, event.runId);
  if (run_index < 0) return undefined;
  const run = task.runs[run_index];
  const member_index = index_of_id(run.members, event.memberId);
  if (member_index < 0) return undefined;
  return new EventPlace(task_index, task, run_index, run, member_index, run.members[member_index]);
}

// The event as its task keeps it: an object of its own, with the target's names.
function kept_event(event: RuntimeEvent, target: EventPlace): RuntimeEvent {
  const kept = compact_event(event, target);
  return kept === event ? { ...event } : kept;
}

function with_member(task: TaskRecord, run_index: number, member_index: number, member: RunMember): TaskRecord {
  const run = task.runs[run_index];
  const members = replace_at(run.members, member_index, member);
  return assign(task, { runs: replace_at(task.runs, run_index, assign(run, { members })) });
}

// Task, message and event lists made while applying one batch of events,
// which nobody else has seen yet: the batch's further events change them in
// place, or hand on what is cached for them.
type MadeLists = Set<object>;

function with_task(snapshot: WorkspaceSnapshot, index: number, task: TaskRecord, made: MadeLists | undefined): WorkspaceSnapshot {
  const tasks = replace_task_at(snapshot.tasks, index, task, made);
  made?.add(tasks);
  return assign(snapshot, { tasks });
}

function apply_one(snapshot: WorkspaceSnapshot, event: RuntimeEvent, made: MadeLists | undefined): WorkspaceSnapshot {
  const target = find_target(snapshot, event);
  if (target === undefined || holds_event_id(target.task.events, event.id)) return snapshot;
  const { task, run_index, member_index } = target;

  // Appended, not copied: the snapshots before this one keep reading the
  // list as it was.
  const events = append_events(task.events, [kept_event(event, target)]);
  made?.add(events);
  let member = assign(target.member, { status: next_member_status(target.member.status, event.kind) });
  let next = assign(with_member(task, run_index, member_index, member), { events });

  // The member's output moves on from its state for the list before the event.
  const outputs = advance_member_output(task, next, event, made);

  const session = member_session_id(next, next.runs[run_index], member);
  if (session !== undefined && session !== member.sessionId) {
    member = assign(member, { sessionId: session });
    next = with_member(next, run_index, member_index, member);
  }

  if (REBUILDING_KINDS.has(event.kind)) {
    next = assign(next, { messages: update_member_messages(next.messages, event.runId, event.memberId, outputs, made) });
  }
  return with_task(snapshot, target.task_index, settle_plan_steps(next), made);
}

export function apply_runtime_event(snapshot: WorkspaceSnapshot, event: RuntimeEvent): WorkspaceSnapshot {
  return apply_one(snapshot, event, undefined);
}

// Events that came together, applied as `apply_runtime_event` applies them one
// after the other, with the messages they rebuild copied once for all of them.
export function apply_runtime_events(snapshot: WorkspaceSnapshot, events: readonly RuntimeEvent[]): WorkspaceSnapshot {
  const made: MadeLists = new Set();
  return events.reduce((current, event) => apply_one(current, event, made), snapshot);
}

function member_key(run_id: string, member_id: string): string {
  return `${run_id}\u0000${member_id}`;
}

function merge_into_task(task: TaskRecord, events: readonly RuntimeEvent[]): TaskRecord {
  const statuses = new Map<string, MemberRunStatus>();
  for (const run of task.runs) for (const member of run.members) statuses.set(member_key(run.id, member.id), member.status);
  const known = new Set<string>();
  const added: RuntimeEvent[] = [];
  for (const event of events) {
    const key = member_key(event.runId, event.memberId);
    const status = statuses.get(key);
    if (!EVENT_KINDS.has(event.kind) || status === undefined) continue;
    if (known.has(event.id) || holds_event_id(task.events, event.id)) continue;
    known.add(event.id);
    added.push({ ...event });
    statuses.set(key, next_member_status(status, event.kind));
  }
  if (added.length === 0) return task;
  const merged = append_events(task.events, added);
  const runs = map_shared(task.runs, (run) => assign(run, {
    members: map_shared(run.members, (member) => assign(member, { status: statuses.get(member_key(run.id, member.id)) })),
  }));
  return assign(task, { events: merged, runs });
}

// Events read back from traces (or held while a history loaded) appended to
// their tasks with the statuses moved in order; derived messages and session
// ids are left to `reconcile_active_turns`, which every caller runs next.
export function merge_trace_events(snapshot: WorkspaceSnapshot, events: readonly RuntimeEvent[]): WorkspaceSnapshot {
  if (events.length === 0) return snapshot;
  const by_task = new Map<string, RuntimeEvent[]>();
  for (const event of events) {
    const list = by_task.get(event.taskId);
    if (list === undefined) by_task.set(event.taskId, [event]);
    else list.push(event);
  }
  const tasks = snapshot.tasks.map((task) => {
    const incoming = by_task.get(task.id);
    return incoming === undefined || task.demo === true ? task : merge_into_task(task, incoming);
  });
  return tasks.every((task, index) => task === snapshot.tasks[index]) ? snapshot : assign(snapshot, { tasks });
}

// The first of these that some member of the task's last run has.
const STATUS_PRECEDENCE: readonly MemberRunStatus[] = ["running", "failed", "interrupted", "stopped", "completed"];

export function latest_run_status(task: TaskRecord): MemberRunStatus | "idle" {
  const last = task.runs.at(-1);
  if (last === undefined) return "idle";
  return STATUS_PRECEDENCE.find((status) => last.members.some((member) => member.status === status)) ?? "idle";
}
