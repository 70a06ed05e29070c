// A goal's criteria checks, status and plan stages.

import type { Goal, GoalCriterionStatus, GoalStageStatus, GoalStatus } from "../state";
import { GOAL_TEXTS } from "./messages";
import { goal_stamp, prefixed_id, refuse_goal, time_of, trimmed, type GoalOptions } from "./operation";

export function check_goal_criterion(
  goal: Goal, criterion_id: string, status: GoalCriterionStatus, evidence: string, options?: GoalOptions,
): Goal {
  const text = trimmed(evidence);
  if (status !== "unverified" && text === "") refuse_goal(GOAL_TEXTS.criterion_evidence_blank);
  const criteria = goal.criteria.map((criterion) =>
    criterion.id === criterion_id ? { ...criterion, status, evidence: text, checkedAt: time_of(options) } : criterion);
  const unearned = criteria.some((criterion) => criterion.status !== "satisfied");
  return {
    ...goal,
    criteria,
    status: goal.status === "achieved" && unearned ? "active" : goal.status,
    updatedAt: goal_stamp(goal, options),
  };
}

// Every criterion satisfied and backed by evidence (and at least one criterion).
export function goal_achievement_earned(goal: Goal): boolean {
  return goal.criteria.length > 0
    && goal.criteria.every((criterion) => criterion.status === "satisfied" && criterion.evidence.trim() !== "");
}

export function set_goal_status(goal: Goal, status: GoalStatus, options?: GoalOptions): Goal {
  if (status === "achieved" && !goal_achievement_earned(goal)) refuse_goal(GOAL_TEXTS.achieved_unearned);
  return { ...goal, status, updatedAt: goal_stamp(goal, options) };
}

export interface StageInput {
  // Empty for a new stage.
  readonly id: string;
  readonly title: string;
  readonly description: string;
  readonly status: GoalStageStatus;
}

export function save_goal_stage(goal: Goal, input: StageInput, options?: GoalOptions): Goal {
  const title = trimmed(input.title);
  if (title === "") refuse_goal(GOAL_TEXTS.stage_title_blank);
  const id = input.id !== "" ? input.id : prefixed_id("stage");
  const stage = { id, title, description: trimmed(input.description), status: input.status };
  const at = goal.plan.findIndex((present) => present.id === id);
  const plan = at < 0 ? [...goal.plan, stage] : goal.plan.map((present, index) => index === at ? stage : present);
  return { ...goal, plan, updatedAt: goal_stamp(goal, options) };
}
