// A goal's definition: creating it, revising it under a new version (criteria
// matched against the ones it had, so their checks survive an unchanged
// line), and the snapshots of each version.

import { assign, type Goal, type GoalAssistantState, type GoalCriterion, type GoalDefinition, type GoalState } from "../state";
import { GOAL_TEXTS } from "./messages";
import {
  copy, default_source, goal_stamp, prefixed_id, refuse_goal, stored_text, time_of, trimmed, type GoalOptions,
} from "./operation";

export interface CriterionFields {
  readonly text: string;
  readonly baseline?: string;
  readonly target?: string;
  readonly method?: string;
}

// A plain line, or the fields of a criterion (an existing criterion's whole
// record is one too).
export type CriterionInput = string | CriterionFields;

export interface NewGoalInput {
  readonly title: string;
  readonly intent?: string;
  readonly expected?: string;
  readonly constraints?: string;
  readonly deadline?: string;
  readonly currentSummary?: string;
  readonly criteria?: readonly CriterionInput[];
}

export interface GoalRevision {
  readonly title: string;
  readonly intent?: string;
  readonly expected?: string;
  readonly constraints?: string;
  readonly deadline?: string;
  readonly criteria?: readonly CriterionInput[];
  readonly reason: string;
}

const OPTIONAL_FIELDS = ["baseline", "target", "method"] as const;

// Inputs with their texts trimmed; those without a text dropped.
function normalize_criteria(inputs: readonly CriterionInput[] | undefined): CriterionFields[] {
  const fields: CriterionFields[] = [];
  for (const input of inputs ?? []) {
    if (typeof input === "string") {
      if (input.trim() !== "") fields.push({ text: input.trim() });
      continue;
    }
    const text = trimmed(input.text);
    if (text === "") continue;
    const normalized: { -readonly [K in keyof CriterionFields]: CriterionFields[K] } = { text };
    for (const key of OPTIONAL_FIELDS) {
      const value = input[key];
      if (typeof value === "string") normalized[key] = value.trim();
    }
    fields.push(normalized);
  }
  return fields;
}

function new_criterion(fields: CriterionFields): GoalCriterion {
  return { id: prefixed_id("criterion"), ...fields, status: "unverified", evidence: "" };
}

// An absent baseline, target or method counts as an empty one.
function same_criterion(criterion: GoalCriterion, fields: CriterionFields): boolean {
  return criterion.text === fields.text
    && OPTIONAL_FIELDS.every((key) => (criterion[key] ?? "") === (fields[key] ?? ""));
}

export function snapshot_goal_definition(goal: Goal, reason?: string, options?: GoalOptions): GoalDefinition {
  return {
    version: goal.version,
    title: goal.title,
    intent: goal.intent,
    expected: goal.expected,
    constraints: goal.constraints,
    deadline: goal.deadline,
    criteria: copy(goal.criteria),
    createdAt: goal.updatedAt,
    reason: reason ?? stored_text(GOAL_TEXTS.goal_snapshot, options),
  };
}

export function create_goal(input: NewGoalInput, options?: GoalOptions): Goal {
  const title = trimmed(input.title);
  if (title === "") refuse_goal(GOAL_TEXTS.title_blank);
  const now = time_of(options);
  const initial: GoalState = {
    version: 1,
    summary: trimmed(input.currentSummary),
    entries: [],
    createdAt: now,
    reason: stored_text(GOAL_TEXTS.initial_context, options),
    source: default_source(options),
  };
  const expected = trimmed(input.expected);
  const goal: Goal = {
    id: prefixed_id("goal"),
    title,
    intent: trimmed(input.intent),
    expected,
    constraints: trimmed(input.constraints),
    deadline: input.deadline ?? "",
    version: 1,
    status: expected !== "" ? "active" : "clarifying",
    criteria: normalize_criteria(input.criteria).map(new_criterion),
    definitions: [],
    currentState: initial,
    stateHistory: [copy(initial)],
    proposals: [],
    plan: [],
    reviews: [],
    createdAt: now,
    updatedAt: now,
  };
  return { ...goal, definitions: [snapshot_goal_definition(goal, stored_text(GOAL_TEXTS.created_goal, options))] };
}

// The assistant state without its draft, keeping (or setting) the versions
// the draft was made against; none for a goal the assistant never served.
export function reset_assistant_draft(goal: Goal): GoalAssistantState | undefined {
  const assistant = goal.assistant;
  if (assistant === undefined) return undefined;
  return {
    ...assign(assistant, { draft: undefined }),
    draftGoalVersion: assistant.draftGoalVersion ?? goal.version,
    draftStateVersion: assistant.draftStateVersion ?? goal.currentState.version,
  };
}

// Each input reuses the first equal criterion not yet taken; a reused one
// keeps its check unless the expected outcome changed.
function match_criteria(existing: readonly GoalCriterion[], inputs: readonly CriterionFields[], reset: boolean): GoalCriterion[] {
  const pool = existing.slice();
  return inputs.map((fields) => {
    const at = pool.findIndex((criterion) => same_criterion(criterion, fields));
    if (at < 0) return new_criterion(fields);
    const [match] = pool.splice(at, 1);
    if (!reset) return copy(match);
    return assign(copy(match), { status: "unverified", evidence: "", checkedAt: undefined });
  });
}

// The revision dialog's criteria, one per line: a line that reads as an
// existing criterion's text stands for that criterion's whole record, so an
// unchanged line keeps its baseline, target, method and check.
export function criteria_from_lines(goal: Goal, text: string): CriterionInput[] {
  return text.split("\n").map((line) => goal.criteria.find((criterion) => criterion.text === line.trim()) ?? line);
}

export function revise_goal(goal: Goal, revision: GoalRevision, options?: GoalOptions): Goal {
  const title = trimmed(revision.title);
  if (title === "") refuse_goal(GOAL_TEXTS.name_blank);
  const reason = trimmed(revision.reason);
  if (reason === "") refuse_goal(GOAL_TEXTS.revision_reason_blank);
  const expected = trimmed(revision.expected);
  const criteria = match_criteria(goal.criteria, normalize_criteria(revision.criteria), goal.expected !== expected);
  const unearned = criteria.length === 0 || criteria.some((criterion) => criterion.status !== "satisfied");
  const assistant = reset_assistant_draft(goal);
  const revised: Goal = {
    ...goal,
    title,
    intent: trimmed(revision.intent),
    expected,
    constraints: trimmed(revision.constraints),
    deadline: revision.deadline ?? "",
    criteria,
    version: goal.version + 1,
    status: goal.status === "achieved" && unearned ? "active" : goal.status,
    updatedAt: goal_stamp(goal, options),
    ...(assistant !== undefined ? { assistant } : {}),
  };
  // The previous version's entry shows its criteria as they stood just now.
  const definitions = goal.definitions.map((definition) =>
    definition.version === goal.version ? { ...definition, criteria: copy(goal.criteria) } : definition);
  return { ...revised, definitions: [...definitions, snapshot_goal_definition(revised, reason)] };
}
