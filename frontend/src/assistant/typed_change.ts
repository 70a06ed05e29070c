// Whether goals differ only in what a person types into a goal's assistant
// tab: the draft and the composer's unsent text. Those are stored while they
// are typed and shown by the fields they are typed into, so the views that
// show the goals need not draw again for them.

import type { Goal, WorkspaceSnapshot } from "../state";
import { same_fields_apart_from } from "../tasks/output_change";

const GOALS: ReadonlySet<string> = new Set(["goals"]);
const ASSISTANT: ReadonlySet<string> = new Set(["assistant"]);
const TYPED: ReadonlySet<string> = new Set(["draft", "input"]);

export function goal_differs_only_in_typing(before: Goal, after: Goal): boolean {
  if (before === after) return true;
  if (before.assistant === undefined || after.assistant === undefined) return false;
  return same_fields_apart_from(before, after, ASSISTANT) && same_fields_apart_from(before.assistant, after.assistant, TYPED);
}

// Each goal in its place, changed at most in what is typed into it.
export function goals_differ_only_in_typing(before: readonly Goal[], after: readonly Goal[]): boolean {
  return before === after
    || (before.length === after.length && before.every((goal, index) => goal_differs_only_in_typing(goal, after[index])));
}

// The workspace changed at most in what is typed into its goals.
export function workspace_differs_only_in_typing(before: WorkspaceSnapshot, after: WorkspaceSnapshot): boolean {
  return before === after || (same_fields_apart_from(before, after, GOALS) && goals_differ_only_in_typing(before.goals, after.goals));
}
