// Goals, the snapshot's `goals` list.

import type { JsonObject } from "./json";

export type GoalStatus = "clarifying" | "active" | "paused" | "maintenance" | "achieved" | "ended";
export type GoalCriterionStatus = "unverified" | "satisfied" | "unsatisfied";
export type GoalStateEntryKind = "fact" | "artifact" | "decision" | "hypothesis" | "unknown" | "blocker" | "metric";
export type GoalSourceKind = "user" | "file" | "url" | "tool" | "task";
export type GoalProposalStatus = "pending" | "accepted" | "rejected";
export type GoalStageStatus = "planned" | "active" | "done" | "blocked";
export type GoalReviewTrigger = "manual" | "weekly";
export type GoalJudgement = "on_track" | "at_risk" | "off_track" | "unknown";

export interface GoalCriterion {
  readonly id: string;
  readonly text: string;
  readonly baseline?: string;
  readonly target?: string;
  readonly method?: string;
  readonly status: GoalCriterionStatus;
  readonly evidence: string;
  readonly checkedAt?: string;
}

export interface GoalDefinition {
  readonly version: number;
  readonly title: string;
  readonly intent: string;
  readonly expected: string;
  readonly constraints: string;
  readonly deadline: string;
  readonly criteria: readonly GoalCriterion[];
  readonly createdAt: string;
  readonly reason: string;
}

export interface GoalSource {
  readonly kind: GoalSourceKind;
  readonly label: string;
  readonly reference?: string;
  readonly taskId?: string;
  readonly runId?: string;
}

export interface GoalMetric {
  readonly name: string;
  readonly value: number;
  readonly unit: string;
  readonly definition: string;
  readonly observedAt: string;
}

export interface GoalStateEntry {
  readonly id: string;
  readonly kind: GoalStateEntryKind;
  readonly text: string;
  readonly source: GoalSource;
  readonly createdAt: string;
  readonly metric?: GoalMetric;
}

export interface GoalState {
  readonly version: number;
  readonly summary: string;
  readonly entries: readonly GoalStateEntry[];
  readonly createdAt: string;
  readonly reason: string;
  readonly source: GoalSource;
  readonly eventKey?: string;
}

export interface GoalChangeProposal {
  readonly id: string;
  readonly title: string;
  readonly entries: readonly GoalStateEntry[];
  readonly source: GoalSource;
  readonly baseStateVersion: number;
  readonly createdAt: string;
  readonly status: GoalProposalStatus;
  readonly eventKey?: string;
  readonly resolvedAt?: string;
}

export interface GoalStage {
  readonly id: string;
  readonly title: string;
  readonly description: string;
  readonly status: GoalStageStatus;
}

export interface GoalReview {
  readonly id: string;
  readonly createdAt: string;
  readonly trigger: GoalReviewTrigger;
  readonly periodKey?: string;
  readonly scheduledFor?: string;
  readonly judgement: GoalJudgement;
  readonly summary: string;
  readonly evidence: string;
  readonly nextActions: readonly string[];
  readonly definition: GoalDefinition;
  readonly beforeState: GoalState;
  readonly afterState: GoalState;
  readonly needsAssessment: boolean;
}

export interface ReviewSchedule {
  readonly enabled: boolean;
  readonly weekday: number;
  readonly hour: number;
  readonly timeZone: string;
  readonly startedAt: string;
}

export interface GoalAssistantState {
  readonly taskId: string;
  readonly input: string;
  readonly requestPhase?: "clarify" | "plan";
  readonly processedRunId?: string;
  // Draft and proposals are narrowed by the goal assistant's own module.
  readonly draft?: JsonObject;
  readonly draftGoalVersion?: number;
  readonly draftStateVersion?: number;
  readonly confirmedVersion?: number;
  readonly proposals: readonly JsonObject[];
  readonly error?: string;
}

export interface Goal {
  readonly id: string;
  readonly title: string;
  readonly intent: string;
  readonly expected: string;
  readonly constraints: string;
  readonly deadline: string;
  readonly version: number;
  readonly status: GoalStatus;
  readonly criteria: readonly GoalCriterion[];
  readonly definitions: readonly GoalDefinition[];
  readonly currentState: GoalState;
  readonly stateHistory: readonly GoalState[];
  readonly proposals: readonly GoalChangeProposal[];
  readonly plan: readonly GoalStage[];
  readonly reviews: readonly GoalReview[];
  readonly reviewSchedule?: ReviewSchedule;
  readonly workingDirectories?: readonly string[];
  readonly assistant?: GoalAssistantState;
  readonly createdAt: string;
  readonly updatedAt: string;
}
