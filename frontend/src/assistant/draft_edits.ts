// The person's work on the draft goal: storing each edit against the versions
// the draft panel opened on, and confirming the draft into the goal.

import { revise_goal, revise_goal_state, type GoalOptions } from "../goals";
import { update_goal } from "../goals/workspace";
import { pick_text } from "../text/both_texts";
import type { Goal, WorkspaceSnapshot } from "../state";
import { draft_from_goal, validate_goal_draft } from "./draft";
import { ASSISTANT_TEXTS, refuse_assistant } from "./messages";
import { draft_record, stored_draft, with_assistant, type DraftVersions, type GoalDraft } from "./records";

const same_json = (left: unknown, right: unknown) => JSON.stringify(left) === JSON.stringify(right);

function find(snapshot: WorkspaceSnapshot, goal_id: string): Goal | undefined {
  return snapshot.goals.find((goal) => goal.id === goal_id);
}

function is_current(goal: Goal, versions: DraftVersions): boolean {
  return goal.version === versions.goal && goal.currentState.version === versions.state;
}

// The versions the draft panel works against for a goal.
export function draft_versions(goal: Goal): DraftVersions {
  const assistant = goal.assistant;
  if (assistant?.draft === undefined) return { goal: goal.version, state: goal.currentState.version };
  return { goal: assistant.draftGoalVersion ?? goal.version, state: assistant.draftStateVersion ?? goal.currentState.version };
}

export function edit_goal_draft(snapshot: WorkspaceSnapshot, goal_id: string, draft: GoalDraft, versions: DraftVersions): WorkspaceSnapshot {
  const goal = find(snapshot, goal_id);
  if (goal === undefined || !is_current(goal, versions)) refuse_assistant(ASSISTANT_TEXTS.draft_changed_edit);
  return update_goal(snapshot, goal_id, (found) => with_assistant(found, {
    draft: draft_record(draft), draftGoalVersion: versions.goal, draftStateVersion: versions.state,
  }));
}

export function confirm_goal_draft(
  snapshot: WorkspaceSnapshot, goal_id: string, draft?: GoalDraft, versions?: DraftVersions, options?: GoalOptions,
): WorkspaceSnapshot {
  const goal = find(snapshot, goal_id);
  if (goal === undefined) refuse_assistant(ASSISTANT_TEXTS.goal_not_found);
  const assistant = goal.assistant;
  const base = versions ?? {
    goal: assistant?.draftGoalVersion ?? goal.version, state: assistant?.draftStateVersion ?? goal.currentState.version,
  };
  if (!is_current(goal, base)) refuse_assistant(ASSISTANT_TEXTS.draft_changed_confirm);
  const checked = validate_goal_draft(draft ?? stored_draft(goal));
  const current = { draftGoalVersion: goal.version, draftStateVersion: goal.currentState.version };
  if (assistant?.confirmedVersion === goal.version && same_json(checked, draft_from_goal(goal))) {
    const settled = same_json(stored_draft(goal), checked)
      && assistant.draftGoalVersion === goal.version && assistant.draftStateVersion === goal.currentState.version;
    if (settled) return snapshot;
    return update_goal(snapshot, goal_id, (found) =>
      with_assistant(found, { draft: checked, ...current, requestPhase: undefined, error: undefined }));
  }
  const language = options?.language ?? "en";
  let revised = revise_goal(goal, {
    title: checked.title,
    intent: checked.intent,
    expected: checked.expected,
    constraints: checked.constraints,
    deadline: checked.deadline,
    criteria: checked.criteria,
    reason: pick_text(ASSISTANT_TEXTS.confirmed_goal_reason, language),
  }, options);
  if (checked.currentSummary !== revised.currentState.summary) {
    revised = revise_goal_state(revised, {
      summary: checked.currentSummary, reason: pick_text(ASSISTANT_TEXTS.confirmed_context_reason, language),
    }, options);
  }
  // The assistant state as it was before the revision dropped its draft.
  const confirmed: Goal = { ...revised, status: "active", ...(assistant !== undefined ? { assistant } : {}) };
  const next = with_assistant(confirmed, {
    draft: checked,
    draftGoalVersion: revised.version,
    draftStateVersion: revised.currentState.version,
    confirmedVersion: revised.version,
    requestPhase: undefined,
    error: undefined,
  });
  return update_goal(snapshot, goal_id, () => next);
}
