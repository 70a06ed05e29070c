// Small goals for the goal rules' tests.

import { deep_freeze, type Goal, type GoalCriterion } from "../state";
import { create_goal, type NewGoalInput } from "../goals/definition";

export const T0 = "2025-03-01T10:00:00.000Z";
export const T1 = "2025-03-02T10:00:00.000Z";
export const T2 = "2025-03-03T10:00:00.000Z";

export function made_goal(input: Partial<NewGoalInput> = {}, now = T0): Goal {
  return deep_freeze(create_goal({ title: "Ship it", ...input }, { now }));
}

export function checked(criterion: GoalCriterion, status: GoalCriterion["status"], evidence: string): GoalCriterion {
  return { ...criterion, status, evidence, checkedAt: T1 };
}

// A goal whose criteria carry the given checks, frozen.
export function goal_with_checks(checks: readonly [GoalCriterion["status"], string][], extra: Partial<Goal> = {}): Goal {
  const base = create_goal({ title: "Ship it", expected: "Shipped", criteria: checks.map((_, index) => `C${index}`) }, { now: T0 });
  return deep_freeze({
    ...base,
    criteria: base.criteria.map((criterion, index) => checked(criterion, checks[index][0], checks[index][1])),
    ...extra,
  });
}
