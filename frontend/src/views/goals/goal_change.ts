import { commit_goal_change, create_goal, update_goal } from "../../goals";
import { active_language } from "../../i18n/language";
import { assign, type Goal, type WorkspaceSnapshot } from "../../state";
import { Refusal, type Language } from "../../text/both_texts";
import { GOAL_VIEW_TEXTS as T } from "./goal_texts";
// Every change the goal views make: one goal changed by an operation of the
// goal rules, through `commit_goal_change`, so that a failed save takes it back.

export type Update = (transform: (snapshot: WorkspaceSnapshot) => WorkspaceSnapshot) => Promise<void>;

export interface GoalChangeOptions {
  // The definition version the dialog was opened on: a goal revised
  // meanwhile is refused rather than overwritten.
  readonly version?: number;
}

// The snapshot with the goal changed; a goal gone or changed since the dialog
// opened is refused with what the person can do about it.
export function change_goal(
  snapshot: WorkspaceSnapshot, goal_id: string, change: (goal: Goal, language: Language) => Goal, options: GoalChangeOptions = {},
): WorkspaceSnapshot {
  if (goal_id === "") throw new Refusal(T.select_goal_again);
  const goal = snapshot.goals.find((candidate) => candidate.id === goal_id);
  if (goal === undefined) throw new Refusal(T.goal_gone);
  if (options.version !== undefined && goal.version !== options.version) throw new Refusal(T.goal_changed);
  return update_goal(snapshot, goal_id, (found) => change(found, active_language()));
}

export function commit_goal(
  update: Update, goal_id: string, change: (goal: Goal, language: Language) => Goal, options?: GoalChangeOptions,
): Promise<void> {
  return commit_goal_change(update, (snapshot) => change_goal(snapshot, goal_id, change, options));
}

// A first idea as a goal without the assistant (where no assistant runs).
export async function create_goal_from_idea(update: Update, text: string): Promise<string> {
  const made = create_goal({ title: text }, { language: active_language() });
  await commit_goal_change(update, (snapshot) => assign(snapshot, { goals: [...snapshot.goals, made], activeGoalId: made.id, goalExplorationInput: "" }));
  return made.id;
}
