// A run member's output state, rebuilt from the task's events and cached per
// event list: a live event parses only that event into a copy of the state
// cached for the list before it.

import type { EventList, RunMember, RuntimeAdapter, RuntimeEvent, TaskRecord, TaskRun } from "../state";
import {
  copy_output_state, new_output_state, type MemberOutput, type MemberOutputState, type WorkingState,
} from "../output/output_state";
import { same_text_copy } from "../text/grown_text";
import { parse_runtime_output } from "./parse_output";
import { slim_event_text } from "./slim_event_text";

// Keyed by the identity of a task's event list, then by run id + ":" + member
// id; a cache goes with its event list.
const state_cache = new WeakMap<EventList, Map<string, MemberOutputState>>();

function member_key(run_id: string, member_id: string): string {
  return `${run_id}:${member_id}`;
}

function cache_of(events: EventList): Map<string, MemberOutputState> {
  let cache = state_cache.get(events);
  if (cache === undefined) {
    cache = new Map();
    state_cache.set(events, cache);
  }
  return cache;
}

export function build_member_output_state(
  events: EventList, run: TaskRun, member: RunMember,
): MemberOutputState {
  const state = new_output_state();
  for (const event of events) {
    if (event.runId === run.id && event.memberId === member.id) parse_runtime_output(state, event, member.runtime.adapter);
  }
  return state;
}

export function member_output_state(task: TaskRecord, run: TaskRun, member: RunMember): MemberOutputState {
  const cache = cache_of(task.events);
  const key = member_key(run.id, member.id);
  let state = cache.get(key);
  if (state === undefined) {
    state = build_member_output_state(task.events, run, member);
    cache.set(key, state);
  }
  return state;
}

function streaming_while(outputs: readonly MemberOutput[], running: boolean): readonly MemberOutput[] {
  if (running || outputs.every((output) => !output.streaming)) return outputs;
  return outputs.map((output) => (output.streaming ? same_text_copy(output, { streaming: false }) : output));
}

export function find_run_member(task: TaskRecord, run_id: string, member_id: string):
  { run: TaskRun; member: RunMember } | undefined {
  const run = task.runs.find((candidate) => candidate.id === run_id);
  const member = run?.members.find((candidate) => candidate.id === member_id);
  return run && member ? { run, member } : undefined;
}

// The incremental step of a live event: the old list's state for the member,
// copied, with the event parsed into it, becomes the new list's cache entry.
// An old list in `made` was made for an earlier event of the same batch,
// which nobody reads again: its cache is handed on rather than copied.
export function advance_member_output(
  old_task: TaskRecord, new_task: TaskRecord, event: RuntimeEvent, made?: ReadonlySet<object>,
): readonly MemberOutput[] {
  const found = find_run_member(new_task, event.runId, event.memberId);
  if (found === undefined) return [];
  const { run, member } = found;
  const previous = member_output_state(old_task, run, member);
  const state = copy_output_state(previous);
  parse_runtime_output(state, event, member.runtime.adapter);
  const old_cache = state_cache.get(old_task.events);
  const handed_on = old_cache !== undefined && made?.has(old_task.events) === true;
  const cache = handed_on ? old_cache : new Map(old_cache);
  if (handed_on) state_cache.delete(old_task.events);
  cache.set(member_key(run.id, member.id), state);
  state_cache.set(new_task.events, cache);
  return streaming_while(state.outputs, member.status === "running");
}

// The member's outputs, each streaming only while the member runs.
export function member_outputs(task: TaskRecord, run: TaskRun, member: RunMember): readonly MemberOutput[] {
  return streaming_while(member_output_state(task, run, member).outputs, member.status === "running");
}

// The session the member's output reported, else the one it was started with.
export function member_session_id(task: TaskRecord, run: TaskRun, member: RunMember): string | undefined {
  return member_output_state(task, run, member).sessionId ?? member.sessionId;
}

// A task's member output states built while its history arrives page by page,
// so that parsing overlaps the fetching of the next page. Each state is the
// same fold over the member's events that `build_member_output_state` makes.
// A long reply's line is then made again from the reply when read (slim_event_text.ts).
export class HistoryOutputBuilder {
  private readonly states = new Map<string, { adapter: RuntimeAdapter; state: WorkingState }>();
  private fed: RuntimeEvent[] = [];

  constructor(task: TaskRecord) {
    for (const run of task.runs) {
      for (const member of run.members) {
        this.states.set(member_key(run.id, member.id), { adapter: member.runtime.adapter, state: new_output_state() });
      }
    }
  }

  feed(events: readonly RuntimeEvent[]): void {
    // A member's events mostly come in runs: its entry is looked up once per run.
    let run_id: string | undefined;
    let member_id: string | undefined;
    let entry: { adapter: RuntimeAdapter; state: WorkingState } | undefined;
    for (const event of events) {
      this.fed.push(event);
      if (event.runId !== run_id || event.memberId !== member_id) {
        run_id = event.runId;
        member_id = event.memberId;
        entry = this.states.get(member_key(run_id, member_id));
      }
      if (entry === undefined) continue;
      parse_runtime_output(entry.state, event, entry.adapter);
      slim_event_text(event, entry.state.outputs);
    }
  }

  // Gives `task.events` its cached states when it is exactly the list fed, for
  // every member still of the task with the adapter it was parsed for.
  seed(task: TaskRecord): void {
    const events = task.events;
    if (events.length !== this.fed.length || events.some((event, index) => event !== this.fed[index])) return;
    const cache = cache_of(events);
    for (const run of task.runs) {
      for (const member of run.members) {
        const key = member_key(run.id, member.id);
        const entry = this.states.get(key);
        if (entry !== undefined && entry.adapter === member.runtime.adapter && !cache.has(key)) cache.set(key, entry.state);
      }
    }
    this.states.clear();
    this.fed = [];
  }
}
