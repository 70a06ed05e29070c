// A goal's context: versioned snapshots of what is known (a summary and
// entries with their sources). Every change makes a new version and keeps the
// old ones; a change carrying an event key is applied once, and one made
// against an older version is refused.

import type { Goal, GoalSource, GoalSourceKind, GoalState, GoalStateEntry, GoalStateEntryKind } from "../state";
import { reset_assistant_draft } from "./definition";
import { GOAL_TEXTS } from "./messages";
import {
  copy, default_source, goal_stamp, prefixed_id, refuse_goal, stored_text, time_of, trimmed, type GoalOptions,
} from "./operation";

export function make_state_entry(
  kind: GoalStateEntryKind, text: string, source?: GoalSource, options?: GoalOptions,
): GoalStateEntry {
  const content = trimmed(text);
  if (content === "") refuse_goal(GOAL_TEXTS.entry_blank);
  const from = source ?? default_source(options);
  if (trimmed(from.label) === "") refuse_goal(GOAL_TEXTS.source_blank);
  return { id: prefixed_id("state-entry"), kind, text: content, source: copy(from), createdAt: time_of(options) };
}

export interface GoalStateChange {
  readonly summary?: string;
  // The whole new entry list; the current one when absent.
  readonly entries?: readonly GoalStateEntry[];
  // Added after `entries` unless an entry with the same id is there.
  readonly appendEntries?: readonly GoalStateEntry[];
  readonly reason: string;
  readonly source?: GoalSource;
  readonly eventKey?: string;
  readonly baseStateVersion?: number;
}

export function revise_goal_state(goal: Goal, change: GoalStateChange, options?: GoalOptions): Goal {
  const key = change.eventKey;
  if (key !== undefined && goal.stateHistory.some((state) => state.eventKey === key)) return goal;
  const current = goal.currentState;
  if (change.baseStateVersion !== undefined && change.baseStateVersion !== current.version) {
    refuse_goal(GOAL_TEXTS.context_stale);
  }
  const reason = trimmed(change.reason);
  if (reason === "") refuse_goal(GOAL_TEXTS.change_reason_blank);
  const entries = copy(change.entries ?? current.entries).slice();
  for (const entry of change.appendEntries ?? []) {
    if (!entries.some((present) => present.id === entry.id)) entries.push(copy(entry));
  }
  const summary = change.summary === undefined ? current.summary : change.summary.trim();
  const state: GoalState = {
    version: current.version + 1,
    summary,
    entries,
    createdAt: time_of(options),
    reason,
    source: change.source !== undefined ? copy(change.source) : default_source(options),
    ...(key !== undefined ? { eventKey: key } : {}),
  };
  // The assistant's draft was written against the summary: it survives an
  // edit of the entries alone.
  let assistant = goal.assistant;
  if (summary !== current.summary) assistant = reset_assistant_draft(goal);
  else if (assistant?.draft !== undefined) assistant = { ...assistant, draftStateVersion: state.version };
  return {
    ...goal,
    currentState: state,
    stateHistory: [...goal.stateHistory, copy(state)],
    updatedAt: goal_stamp(goal, options),
    ...(assistant !== undefined ? { assistant } : {}),
  };
}

// The context dialog's fields.
export interface ContextDialogInput {
  readonly summary: string;
  readonly reason: string;
  // The context version the dialog was opened on.
  readonly baseStateVersion: number;
  readonly entryText?: string;
  readonly entryKind?: GoalStateEntryKind;
  // The entry being revised; a new entry when absent.
  readonly revisedEntryId?: string;
  readonly sourceKind?: GoalSourceKind;
  readonly sourceLabel?: string;
  readonly sourceReference?: string;
  readonly metricName?: string;
  readonly metricValue?: string | number;
  readonly metricUnit?: string;
  readonly metricDefinition?: string;
}

function dialog_source(input: ContextDialogInput, revised: GoalStateEntry | undefined, options?: GoalOptions): GoalSource {
  const kind = input.sourceKind ?? "user";
  const label = trimmed(input.sourceLabel);
  const reference = trimmed(input.sourceReference);
  // A revised entry keeps the task and run its source came from.
  const kept = revised !== undefined && revised.source.kind === kind ? revised.source : undefined;
  return {
    ...kept,
    kind,
    label: label !== "" ? label : stored_text(GOAL_TEXTS.user_provided, options),
    reference: reference !== "" ? reference : undefined,
  };
}

function metric_value(value: string | number | undefined): number | undefined {
  if (typeof value === "number") return Number.isFinite(value) ? value : undefined;
  if (typeof value !== "string" || value.trim() === "") return undefined;
  const number = Number(value.trim());
  return Number.isFinite(number) ? number : undefined;
}

function dialog_entry(input: ContextDialogInput, source: GoalSource, options?: GoalOptions): GoalStateEntry {
  const kind = input.entryKind ?? "fact";
  const entry = make_state_entry(kind, input.entryText ?? "", source, options);
  if (kind !== "metric") return entry;
  const name = trimmed(input.metricName);
  const definition = trimmed(input.metricDefinition);
  const value = metric_value(input.metricValue);
  if (name === "" || definition === "" || value === undefined) refuse_goal(GOAL_TEXTS.metric_incomplete);
  return {
    ...entry,
    metric: { name, value, unit: trimmed(input.metricUnit), definition, observedAt: time_of(options) },
  };
}

export function update_goal_context(goal: Goal, input: ContextDialogInput, options?: GoalOptions): Goal {
  const entries = goal.currentState.entries;
  const revised_at = input.revisedEntryId === undefined ? -1 : entries.findIndex((entry) => entry.id === input.revisedEntryId);
  const revised = revised_at < 0 ? undefined : entries[revised_at];
  const source = without_absent(dialog_source(input, revised, options));
  let next: readonly GoalStateEntry[] | undefined;
  if (trimmed(input.entryText) !== "") {
    const entry = dialog_entry(input, source, options);
    next = revised === undefined
      ? [...entries, entry]
      : entries.map((present, index) => index === revised_at ? { ...entry, id: present.id } : present);
  } else if (input.revisedEntryId !== undefined) {
    refuse_goal(GOAL_TEXTS.revised_entry_blank);
  }
  return revise_goal_state(goal, {
    summary: input.summary ?? "",
    ...(next !== undefined ? { entries: next } : {}),
    reason: input.reason,
    source,
    baseStateVersion: input.baseStateVersion,
  }, options);
}

// Keys whose value is absent are left out of stored records.
function without_absent<T extends object>(record: T): T {
  return Object.fromEntries(Object.entries(record).filter(([, value]) => value !== undefined)) as T;
}
