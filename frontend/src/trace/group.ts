// Grouping a task's trace entries into the inspector's items: consecutive
// reply chunks become one reply, reasoning deltas one reasoning item, and the
// records of one tool call one call item, each keeping the entries it was made
// of. Lifecycle records and the end of the walk settle what is left open.

import { AGENT_RECORDS, agent_record, type AgentRecord } from "../runtimes/adapters";
import type { JsonObject, TaskRecord } from "../state";
import { build_entries, member_index, MemberKeys } from "./entries";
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

// The items of every run of the task, in order, with English titles.
export function group_trace_items(task: TaskRecord): TraceItem[] {
  const slots = new Slots();
  // One folder per kind of agent in the task, made when its first member's entry comes.
  const folders = new Map<AgentRecord, Folder | undefined>();
  const folder_of = (adapter: string | undefined): Folder | undefined => {
    const record = agent_record(adapter);
    if (!folders.has(record)) folders.set(record, record.trace_folder?.(slots));
    return folders.get(record);
  };
  const members = member_index(task);
  const keys = new MemberKeys();
  const walk = (entry: TraceEntry, record: JsonObject | undefined): void => {
    const member = keys.of(entry);
    const folder = folder_of(members.get(member)?.adapter);
    if (entry.kind !== "stdout") {
      folder?.other_event(entry, member);
      if (entry.kind === "completed" || entry.kind === "failed" || entry.kind === "stopped") {
        close_member(slots, member, entry.kind, entry.timestamp);
      }
      slots.place(entry);
      return;
    }
    if (record === undefined || folder === undefined || !folder.fold(entry, record, member)) slots.place(entry);
  };
  build_entries(task, undefined, walk);
  for (const record of AGENT_RECORDS) folders.get(record)?.finish();
  for (const member of slots.members()) {
    const info = members.get(member);
    for (const group of slots.groups_of(member)) {
      if (info === undefined) {
        if (group.kind === "call") close_group(group, "interrupted", undefined);
      } else if (info.status !== "running") {
        close_group(group, info.status, undefined);
      }
      if (group.kind === "call") note_missing(group);
    }
  }
  return slots.finish();
}
