// Proposed changes of a goal's context: made by hand, from a task's result or
// by the goal assistant, then accepted into the context, re-based onto a
// newer context, or declined. A resolved proposal never changes again.

import { assign, type Goal, type GoalChangeProposal, type GoalSource, type GoalStateEntry, type TaskRecord, type TaskResult } from "../state";
import { make_state_entry, revise_goal_state } from "./context";
import { GOAL_TEXTS } from "./messages";
import { copy, goal_stamp, prefixed_id, refuse_goal, stored_text, time_of, trimmed, type GoalOptions } from "./operation";

export interface ProposalInput {
  readonly title: string;
  readonly entries: readonly GoalStateEntry[];
  readonly source: GoalSource;
  readonly eventKey?: string;
}

function key_is_known(goal: Goal, key: string): boolean {
  return goal.proposals.some((proposal) => proposal.eventKey === key)
    || goal.stateHistory.some((state) => state.eventKey === key);
}

export function propose_goal_change(goal: Goal, input: ProposalInput, options?: GoalOptions): Goal {
  if (input.eventKey !== undefined && key_is_known(goal, input.eventKey)) return goal;
  const title = trimmed(input.title);
  if (title === "" || input.entries.length === 0) refuse_goal(GOAL_TEXTS.proposal_incomplete);
  const proposal: GoalChangeProposal = {
    id: prefixed_id("proposal"),
    title,
    entries: copy(input.entries),
    source: copy(input.source),
    baseStateVersion: goal.currentState.version,
    createdAt: time_of(options),
    status: "pending",
    ...(input.eventKey !== undefined ? { eventKey: input.eventKey } : {}),
  };
  return { ...goal, proposals: [...goal.proposals, proposal], updatedAt: goal_stamp(goal, options) };
}

export function task_result_event_key(result_id: string): string {
  return `task-result:${result_id}`;
}

// Whether the result was proposed already (its button then reads "Goal update proposed").
export function task_result_proposed(goal: Goal, result_id: string): boolean {
  return key_is_known(goal, task_result_event_key(result_id));
}

export function propose_task_result(
  goal: Goal | undefined, task: TaskRecord, result: TaskResult | undefined, options?: GoalOptions,
): Goal {
  if (goal === undefined || result === undefined) refuse_goal(GOAL_TEXTS.result_unlinked);
  const evidence = trimmed(result.evidence);
  const source: GoalSource = {
    kind: "task",
    label: stored_text(GOAL_TEXTS.task_result_label, options) + task.title,
    ...(evidence !== "" ? { reference: evidence } : {}),
    taskId: task.id,
    ...(result.runId !== undefined ? { runId: result.runId } : {}),
  };
  const key = task_result_event_key(result.id);
  if (key_is_known(goal, key)) return goal;
  const entry = make_state_entry(result.verdict === "accepted" ? "artifact" : "hypothesis", result.summary, source, options);
  return propose_goal_change(goal, { title: result.summary, entries: [entry], source, eventKey: key }, options);
}

function resolve(proposal: GoalChangeProposal, status: "accepted" | "rejected", now: string): GoalChangeProposal {
  return { ...proposal, status, resolvedAt: now };
}

function pending_at(goal: Goal, proposal_id: string): number {
  return goal.proposals.findIndex((proposal) => proposal.id === proposal_id && proposal.status === "pending");
}

export function accept_goal_change(goal: Goal, proposal_id: string, options?: GoalOptions): Goal {
  const at = pending_at(goal, proposal_id);
  if (at < 0) return goal;
  const proposal = goal.proposals[at];
  if (proposal.baseStateVersion !== goal.currentState.version) refuse_goal(GOAL_TEXTS.proposal_stale);
  const revised = revise_goal_state(goal, {
    appendEntries: proposal.entries,
    reason: stored_text(GOAL_TEXTS.accepted_change, options) + proposal.title,
    source: proposal.source,
    eventKey: proposal.eventKey ?? `proposal:${proposal.id}`,
    baseStateVersion: proposal.baseStateVersion,
  }, options);
  const proposals = revised.proposals.slice();
  proposals[at] = resolve(proposal, "accepted", time_of(options));
  return { ...revised, proposals, updatedAt: goal_stamp(goal, options) };
}

// A pending proposal made against an older context is set aside and asked
// again, unchanged, against the current one.
export function rebase_goal_change(goal: Goal, proposal_id: string, options?: GoalOptions): Goal {
  const at = pending_at(goal, proposal_id);
  if (at < 0) return goal;
  const proposal = goal.proposals[at];
  const version = goal.currentState.version;
  if (proposal.baseStateVersion === version) return goal;
  const now = time_of(options);
  const fresh = assign(copy(proposal), {
    id: prefixed_id("proposal"), baseStateVersion: version, createdAt: now, status: "pending", resolvedAt: undefined,
  });
  const proposals = goal.proposals.slice();
  proposals[at] = resolve(proposal, "rejected", now);
  proposals.push(fresh);
  return { ...goal, proposals, updatedAt: goal_stamp(goal, options) };
}

export function decline_goal_change(goal: Goal, proposal_id: string, options?: GoalOptions): Goal {
  const at = pending_at(goal, proposal_id);
  if (at < 0) return goal;
  const proposals = goal.proposals.slice();
  proposals[at] = resolve(goal.proposals[at], "rejected", time_of(options));
  return { ...goal, proposals, updatedAt: goal_stamp(goal, options) };
}
