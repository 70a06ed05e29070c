// Reviews of a goal's progress: each keeps the definition and the context of
// its moment beside the context of the review before it.

import type { Goal, GoalJudgement, GoalReview, GoalState } from "../state";
import { snapshot_goal_definition } from "./definition";
import { GOAL_TEXTS } from "./messages";
import { copy, goal_stamp, prefixed_id, refuse_goal, time_of, trimmed, type GoalOptions } from "./operation";

export interface ReviewInput {
  readonly judgement: GoalJudgement;
  readonly summary: string;
  readonly evidence: string;
  readonly nextActions: readonly string[];
}

// The context at the previous review (the initial context before the first).
export function state_before_review(goal: Goal): GoalState {
  const last = goal.reviews[goal.reviews.length - 1];
  return copy(last !== undefined ? last.afterState : goal.stateHistory[0] ?? goal.currentState);
}

// The review's id, time, definition and the two contexts.
export function review_frame(goal: Goal, options?: GoalOptions): Pick<GoalReview, "id" | "createdAt" | "definition" | "beforeState" | "afterState"> {
  return {
    id: prefixed_id("review"),
    createdAt: time_of(options),
    definition: snapshot_goal_definition(goal, undefined, options),
    beforeState: state_before_review(goal),
    afterState: copy(goal.currentState),
  };
}

export function append_review(goal: Goal, review: GoalReview, options?: GoalOptions): Goal {
  return { ...goal, reviews: [...goal.reviews, review], updatedAt: goal_stamp(goal, options) };
}

// A person's judgement of progress, checked: a conclusion, and evidence for
// any judgement but "undetermined".
function assessment_of(input: ReviewInput): Pick<GoalReview, "judgement" | "summary" | "evidence" | "nextActions"> {
  const summary = trimmed(input.summary);
  if (summary === "") refuse_goal(GOAL_TEXTS.review_summary_blank);
  const evidence = trimmed(input.evidence);
  if (input.judgement !== "unknown" && evidence === "") refuse_goal(GOAL_TEXTS.judgement_evidence_blank);
  const nextActions = input.nextActions.map((action) => action.trim()).filter((action) => action !== "");
  return { judgement: input.judgement, summary, evidence, nextActions };
}

export function record_goal_review(goal: Goal, input: ReviewInput, options?: GoalOptions): Goal {
  const assessment = assessment_of(input);
  const { id, createdAt, definition, beforeState, afterState } = review_frame(goal, options);
  return append_review(goal, {
    id, createdAt, trigger: "manual", ...assessment, definition, beforeState, afterState, needsAssessment: false,
  }, options);
}

// "Add progress assessment" on a weekly snapshot: the assessment completes
// that review in place, which keeps its period, its time and the goal and
// context of its moment (what the assessment is about), and needs none any
// more. Recording it as a review of its own would judge the context of the
// assessment's moment instead and leave the snapshot unassessed.
export function assess_goal_review(goal: Goal, review_id: string, input: ReviewInput, options?: GoalOptions): Goal {
  const at = goal.reviews.findIndex((review) => review.id === review_id && review.needsAssessment);
  if (at < 0) refuse_goal(GOAL_TEXTS.review_assessed);
  const assessment = assessment_of(input);
  const reviews = goal.reviews.slice();
  reviews[at] = { ...reviews[at], ...assessment, needsAssessment: false };
  return { ...goal, reviews, updatedAt: goal_stamp(goal, options) };
}

// Review texts, next actions one per line.
export function next_action_lines(text: string): string[] {
  return text.split("\n").map((line) => line.trim()).filter((line) => line !== "");
}
