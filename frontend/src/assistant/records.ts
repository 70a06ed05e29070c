// The goal assistant's stored records: the draft goal, the task proposals and
// the goal's assistant state. Drafts and proposals are compared as compact
// JSON, so every one is built here with its keys in one fixed order.

import type { Goal, GoalAssistantState } from "../state";

export type AssistantPhase = "clarify" | "plan";

export interface DraftCriterion {
  readonly text: string;
  readonly baseline: string;
  readonly target: string;
  readonly method: string;
}

export interface GoalDraft {
  readonly title: string;
  readonly intent: string;
  readonly expected: string;
  readonly constraints: string;
  readonly deadline: string;
  readonly currentSummary: string;
  readonly criteria: readonly DraftCriterion[];
}

export type ProposalStatus = "suggested" | "adopted" | "dismissed";

export interface TaskProposal {
  readonly id: string;
  readonly title: string;
  readonly delivery: string;
  readonly acceptance: string;
  readonly deadline: string;
  readonly dependsOn: readonly string[];
  readonly status: ProposalStatus;
  readonly baseGoalVersion: number;
  readonly edited?: boolean;
  readonly taskId?: string;
}

// The goal and context versions a draft was made against.
export interface DraftVersions {
  readonly goal: number;
  readonly state: number;
}

const text = (value: unknown): string => (typeof value === "string" ? value : "");

export function criterion_record(fields: Partial<Record<keyof DraftCriterion, unknown>>): DraftCriterion {
  return { text: text(fields.text), baseline: text(fields.baseline), target: text(fields.target), method: text(fields.method) };
}

export function draft_record(fields: Partial<Record<keyof GoalDraft, unknown>>): GoalDraft {
  const criteria = Array.isArray(fields.criteria) ? (fields.criteria as unknown[]) : [];
  return {
    title: text(fields.title),
    intent: text(fields.intent),
    expected: text(fields.expected),
    constraints: text(fields.constraints),
    deadline: text(fields.deadline),
    currentSummary: text(fields.currentSummary),
    criteria: criteria.map((criterion) => criterion_record(typeof criterion === "object" && criterion !== null ? criterion : {})),
  };
}

export function proposal_record(fields: TaskProposal): TaskProposal {
  return {
    id: fields.id,
    title: fields.title,
    delivery: fields.delivery,
    acceptance: fields.acceptance,
    deadline: fields.deadline,
    dependsOn: [...fields.dependsOn],
    status: fields.status,
    baseGoalVersion: fields.baseGoalVersion,
    ...(fields.edited === true ? { edited: true } : {}),
    ...(fields.taskId !== undefined ? { taskId: fields.taskId } : {}),
  };
}

// The stored draft and proposals, read as the records they were written as.
export function stored_draft(goal: Goal): GoalDraft | undefined {
  return goal.assistant?.draft as GoalDraft | undefined;
}

export function stored_proposals(goal: Goal): readonly TaskProposal[] {
  return (goal.assistant?.proposals ?? []) as unknown as readonly TaskProposal[];
}

type AssistantFields = { -readonly [K in keyof GoalAssistantState]?: GoalAssistantState[K] };
export type AssistantPatch = Omit<AssistantFields, "draft" | "proposals"> & {
  draft?: GoalDraft;
  proposals?: readonly TaskProposal[];
};

const STATE_KEYS = [
  "taskId", "input", "requestPhase", "processedRunId", "draft", "draftGoalVersion", "draftStateVersion", "confirmedVersion",
  "proposals", "error",
] as const satisfies readonly (keyof GoalAssistantState)[];

// The goal with its assistant state patched (a key patched to undefined is
// removed) and rebuilt in the fixed key order; the very goal when nothing
// changes. A goal without assistant state gets one, with no task yet.
export function with_assistant(goal: Goal, patch: AssistantPatch): Goal {
  const current: AssistantFields = goal.assistant ?? { taskId: "", input: "", proposals: [] };
  const merged: Record<string, unknown> = { ...current, ...patch };
  const next: Record<string, unknown> = {};
  for (const key of STATE_KEYS) if (merged[key] !== undefined) next[key] = merged[key];
  // Fields this page does not know are kept, behind its own.
  for (const key of Object.keys(current)) if (!Object.hasOwn(next, key) && !Object.hasOwn(patch, key)) next[key] = merged[key];
  const before = goal.assistant as Record<string, unknown> | undefined;
  if (before !== undefined) {
    const keys = Object.keys(next);
    if (keys.length === Object.keys(before).length && keys.every((key) => before[key] === next[key])) return goal;
  }
  return { ...goal, assistant: next as unknown as GoalAssistantState };
}
