// The draft goal: checking the one a reply brings, and the draft a goal
// stands for as it is.

import type { Goal } from "../state";
import { checked_record, date_field, field, text_field, type ControlScan } from "./fields";
import { ASSISTANT_TEXTS, FIELD_LABELS, numbered, refuse_assistant } from "./messages";
import { criterion_record, draft_record, type DraftCriterion, type GoalDraft } from "./records";

const DRAFT_KEYS = new Set(["title", "intent", "expected", "constraints", "deadline", "currentSummary", "criteria"]);
const CRITERION_KEYS = new Set(["text", "baseline", "target", "method"]);
export const CRITERIA_LIMIT = 50;

function checked_criterion(value: unknown, index: number, scan: ControlScan): DraftCriterion {
  const criterion = checked_record(value, CRITERION_KEYS, () => numbered(FIELD_LABELS.criterion, index));
  return criterion_record({
    text: text_field(field(criterion, "text"), () => numbered(FIELD_LABELS.criterion_text, index), true, scan),
    baseline: text_field(field(criterion, "baseline"), () => numbered(FIELD_LABELS.criterion_baseline, index), false, scan),
    target: text_field(field(criterion, "target"), () => numbered(FIELD_LABELS.criterion_target, index), true, scan),
    method: text_field(field(criterion, "method"), () => numbered(FIELD_LABELS.criterion_method, index), true, scan),
  });
}

// Throws the refusal of the first failing check; the draft comes back trimmed.
// `scan` may skip the control-character scan of texts parsed from JSON without such escapes.
export function validate_goal_draft(value: unknown, scan: ControlScan = "scan"): GoalDraft {
  const draft = checked_record(value, DRAFT_KEYS, FIELD_LABELS.draft);
  const list = field(draft, "criteria");
  if (!Array.isArray(list) || list.length < 1 || list.length > CRITERIA_LIMIT) refuse_assistant(ASSISTANT_TEXTS.criteria_count);
  const criteria = list.map((criterion: unknown, index) => checked_criterion(criterion, index, scan));
  const seen = new Set<string>();
  for (const criterion of criteria) {
    if (seen.has(criterion.text)) refuse_assistant(ASSISTANT_TEXTS.criteria_repeated);
    seen.add(criterion.text);
  }
  return draft_record({
    title: text_field(field(draft, "title"), FIELD_LABELS.title, true, scan),
    intent: text_field(field(draft, "intent"), FIELD_LABELS.intent, false, scan),
    expected: text_field(field(draft, "expected"), FIELD_LABELS.expected, true, scan),
    constraints: text_field(field(draft, "constraints"), FIELD_LABELS.constraints, false, scan),
    deadline: date_field(field(draft, "deadline"), FIELD_LABELS.deadline, scan),
    currentSummary: text_field(field(draft, "currentSummary"), FIELD_LABELS.currentSummary, false, scan),
    criteria,
  });
}

export function draft_from_goal(goal: Goal): GoalDraft {
  return draft_record({
    title: goal.title,
    intent: goal.intent,
    expected: goal.expected,
    constraints: goal.constraints,
    deadline: goal.deadline,
    currentSummary: goal.currentState.summary,
    criteria: goal.criteria.map((criterion) => criterion_record(criterion)),
  });
}
