// The person's work on task proposals: editing a suggestion, linking its
// dependencies, adopting proposals as real tasks and dismissing them.
// Proposal ids come from the model: they are looked up in Maps and Sets only.

import { update_goal } from "../goals/workspace";
import { assign, type Goal, type TaskRecord, type WorkspaceSnapshot } from "../state";
import type { Language } from "../text/both_texts";
import { create_task } from "../tasks/create";
import { set_task_dependencies } from "../tasks/dependencies";
import { goal_directories } from "../tasks/directories";
import { ASSISTANT_TEXTS, refuse_assistant } from "./messages";
import { validate_proposal_set } from "./proposals";
import { proposal_record, stored_proposals, with_assistant, type TaskProposal } from "./records";

export type ProposalField = "title" | "delivery" | "acceptance" | "deadline";

function goal_of(snapshot: WorkspaceSnapshot, goal_id: string): Goal {
  const goal = snapshot.goals.find((candidate) => candidate.id === goal_id);
  if (goal === undefined) refuse_assistant(ASSISTANT_TEXTS.proposal_not_found);
  return goal;
}

// The goal with one suggested proposal changed; other proposals are left alone.
function change_suggestion(
  snapshot: WorkspaceSnapshot, goal_id: string, proposal_id: string, change: (proposal: TaskProposal) => TaskProposal,
): WorkspaceSnapshot {
  const goal = goal_of(snapshot, goal_id);
  const proposals = stored_proposals(goal);
  const index = proposals.findIndex((proposal) => proposal.id === proposal_id);
  if (index < 0) refuse_assistant(ASSISTANT_TEXTS.proposal_not_found);
  if (proposals[index].status !== "suggested") return snapshot;
  const changed = change(proposals[index]);
  if (JSON.stringify(changed) === JSON.stringify(proposals[index])) return snapshot;
  const next = proposals.map((proposal, at) => (at === index ? changed : proposal));
  return update_goal(snapshot, goal_id, (found) => with_assistant(found, { proposals: next }));
}

export function edit_task_proposal(
  snapshot: WorkspaceSnapshot, goal_id: string, proposal_id: string, key: ProposalField, value: string,
): WorkspaceSnapshot {
  return change_suggestion(snapshot, goal_id, proposal_id, (proposal) =>
    proposal_record({ ...proposal, [key]: value, edited: true }));
}

export function toggle_proposal_dependency(
  snapshot: WorkspaceSnapshot, goal_id: string, proposal_id: string, other_id: string, on: boolean,
): WorkspaceSnapshot {
  if (other_id === proposal_id) return snapshot;
  return change_suggestion(snapshot, goal_id, proposal_id, (proposal) => {
    const without = proposal.dependsOn.filter((id) => id !== other_id);
    return proposal_record({ ...proposal, dependsOn: on ? [...without, other_id] : without, edited: true });
  });
}

// The selected suggestions, in proposal order; undefined selects every one.
function selection(proposals: readonly TaskProposal[], ids: readonly string[] | undefined): TaskProposal[] {
  if (ids === undefined) return proposals.filter((proposal) => proposal.status === "suggested");
  const known = new Set(proposals.map((proposal) => proposal.id));
  if (ids.some((id) => !known.has(id))) refuse_assistant(ASSISTANT_TEXTS.proposal_not_found);
  const wanted = new Set(ids);
  return proposals.filter((proposal) => wanted.has(proposal.id) && proposal.status === "suggested");
}

export function adopt_task_proposals(
  snapshot: WorkspaceSnapshot, goal_id: string, ids: readonly string[] | undefined, language: Language,
): WorkspaceSnapshot {
  const goal = goal_of(snapshot, goal_id);
  if (goal.assistant === undefined) refuse_assistant(ASSISTANT_TEXTS.adopt_without_assistant);
  if (goal.assistant.confirmedVersion !== goal.version) refuse_assistant(ASSISTANT_TEXTS.adopt_unconfirmed);
  const proposals = stored_proposals(goal);
  const selected = selection(proposals, ids);
  if (selected.length === 0) return snapshot;
  validate_proposal_set(proposals.filter((proposal) => proposal.status !== "dismissed"), goal.deadline, goal.version);

  const task_ids = new Set(snapshot.tasks.map((task) => task.id));
  const adopted = new Map(proposals.filter((proposal) => proposal.status === "adopted").map((proposal) => [proposal.id, proposal]));
  const chosen = new Set(selected.map((proposal) => proposal.id));
  for (const proposal of selected) {
    for (const id of proposal.dependsOn) {
      const prerequisite = adopted.get(id);
      if (!chosen.has(id) && prerequisite === undefined) refuse_assistant(ASSISTANT_TEXTS.adopt_prerequisites);
      if (prerequisite !== undefined && (prerequisite.taskId === undefined || !task_ids.has(prerequisite.taskId))) {
        refuse_assistant(ASSISTANT_TEXTS.prerequisite_deleted);
      }
    }
  }

  const directories = goal_directories(snapshot, goal);
  const made = new Map<string, TaskRecord>();
  for (const proposal of selected) {
    const task = create_task(snapshot.settings, {
      title: proposal.title, goalId: goal.id, acceptance: proposal.acceptance, workingDirectories: directories,
    }, language);
    made.set(proposal.id, { ...task, deadline: proposal.deadline, delivery: proposal.delivery, requirementsVersion: 0 });
  }
  let next = assign(snapshot, { tasks: [...made.values(), ...snapshot.tasks] });
  const task_of = (id: string) => made.get(id)?.id ?? adopted.get(id)!.taskId!;
  for (const proposal of selected) {
    next = set_task_dependencies(next, made.get(proposal.id)!.id, proposal.dependsOn.map(task_of));
  }
  const after = proposals.map((proposal) => {
    const task = made.get(proposal.id);
    return task === undefined ? proposal : proposal_record({ ...proposal, status: "adopted", taskId: task.id });
  });
  return update_goal(next, goal_id, (found) => with_assistant(found, { proposals: after, error: undefined }));
}

export function dismiss_task_proposal(snapshot: WorkspaceSnapshot, goal_id: string, proposal_id: string): WorkspaceSnapshot {
  const goal = goal_of(snapshot, goal_id);
  const proposals = stored_proposals(goal);
  const target = proposals.find((proposal) => proposal.id === proposal_id);
  if (target === undefined) refuse_assistant(ASSISTANT_TEXTS.proposal_not_found);
  if (target.status !== "suggested") return snapshot;
  if (proposals.some((proposal) => proposal.status === "suggested" && proposal.dependsOn.includes(proposal_id))) {
    refuse_assistant(ASSISTANT_TEXTS.dismiss_prerequisite);
  }
  const after = proposals.map((proposal) => (proposal === target ? proposal_record({ ...proposal, status: "dismissed" }) : proposal));
  return update_goal(snapshot, goal_id, (found) => with_assistant(found, { proposals: after }));
}
