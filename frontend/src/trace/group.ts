// Grouping a task's trace entries into the inspector's items: consecutive
// reply chunks become one reply, reasoning deltas one reasoning item, and the
// records of one tool call one call item, each keeping the entries it was made
// of. Lifecycle records and the end of the walk settle what is left open.

import { AGENT_RECORDS, agent_record, type AgentRecord } from "../runtimes/adapters";
import type { JsonObject, RuntimeEvent, TaskRecord } from "../state";
import { build_entries, EntryBuilder, member_index, MemberKeys, type MemberInfo } from "./entries";
import type { Folder } from "../output/folder";
import { close_group, close_member, Slots, type Group } from "../output/group_core";
import { CALL_NOTES } from "../output/trace_texts";
import type { TraceEntry, TraceItem } from "../output/trace_types";

function note_missing(call: Group): void {
  if (call.input === undefined) call.input_note ??= CALL_NOTES.noInput.en;
  if (call.status === "running" || call.output !== undefined || call.output_note !== undefined) return;
  call.output_note = call.category === "web-search" && call.status === "completed"
    ? CALL_NOTES.searchWithoutText.en
    : CALL_NOTES.noOutput.en;
}

// The walk over a task's entries: each entry folded into its member's groups
// by the folder of the member's kind of agent, or placed as it is.
class Walk {
  readonly slots = new Slots();
  // One folder per kind of agent in the task, made when its first member's entry comes.
  private readonly folders = new Map<AgentRecord, Folder | undefined>();
  private readonly keys = new MemberKeys();

  constructor(private readonly members: ReadonlyMap<string, MemberInfo>) {}

  private folder_of(adapter: string | undefined): Folder | undefined {
    const record = agent_record(adapter);
    if (!this.folders.has(record)) this.folders.set(record, record.trace_folder?.(this.slots));
    return this.folders.get(record);
  }

  readonly step = (entry: TraceEntry, record: JsonObject | undefined): void => {
    const member = this.keys.of(entry);
    const folder = this.folder_of(this.members.get(member)?.adapter);
    if (entry.kind !== "stdout") {
      folder?.other_event(entry, member);
      if (entry.kind === "completed" || entry.kind === "failed" || entry.kind === "stopped") {
        close_member(this.slots, member, entry.kind, entry.timestamp);
      }
      this.slots.place(entry);
      return;
    }
    if (record === undefined || folder === undefined || !folder.fold(entry, record, member)) this.slots.place(entry);
  };

  // The end of the walk closes what each member's final status leaves open.
  private readonly settle = (group: Group): void => {
    const info = this.members.get(group.member);
    if (info === undefined) {
      if (group.kind === "call") close_group(group, "interrupted", undefined);
    } else if (info.status !== "running") {
      close_group(group, info.status, undefined);
    }
    if (group.kind === "call") note_missing(group);
  };

  finish(): TraceItem[] {
    for (const record of AGENT_RECORDS) this.folders.get(record)?.finish();
    for (const member of this.slots.members()) for (const group of this.slots.groups_of(member)) this.settle(group);
    return this.slots.finish();
  }

  // What `finish` would give now, leaving the walk to go on.
  view(): TraceItem[] {
    const shown = new Map<number, TraceEntry>();
    for (const record of AGENT_RECORDS) {
      for (const [slot, entry] of this.folders.get(record)?.held_starts() ?? []) shown.set(slot, entry);
    }
    return this.slots.view(this.settle, shown);
  }
}

// The items of every run of the task, in order, with English titles.
export function group_trace_items(task: TaskRecord): TraceItem[] {
  const walk = new Walk(member_index(task));
  build_entries(task, undefined, walk.step);
  return walk.finish();
}

// The grouping of a task whose events keep coming (a streaming run's, the
// members and their statuses fixed): each event is read once as it comes,
// and the items are those `group_trace_items` gives for the events so far.
export class LiveTraceGrouping {
  private readonly walk: Walk;
  private readonly entries: EntryBuilder;

  constructor(task: TaskRecord) {
    const members = member_index(task);
    this.walk = new Walk(members);
    this.entries = new EntryBuilder(members, this.walk.step);
  }

  add(event: RuntimeEvent): void {
    this.entries.add(event);
    this.entries.hand_on();
  }

  // Null while a line is unfinished: what it ends up being decides how
  // what follows it is grouped, so the caller groups the events afresh.
  items(): TraceItem[] | null {
    return this.entries.has_open_line ? null : this.walk.view();
  }
}
