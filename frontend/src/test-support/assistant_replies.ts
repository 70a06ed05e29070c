// Replies for the assistant's tests: a reply text around a block, and a valid
// clarify draft and plan proposals to change one thing at a time.

import type { TaskProposal } from "../assistant/records";

export function block(value: unknown, before = "Here is my suggestion.\n\n", after = "\n"): string {
  return `${before}\`\`\`veltrane\n${typeof value === "string" ? value : JSON.stringify(value, null, 2)}\n\`\`\`${after}`;
}

export const criterion = (text = "Ten testers signed up") => ({
  text, baseline: "None yet", target: "10 sign-ups", method: "Count the sign-up sheet",
});

export const draft = (extra: Record<string, unknown> = {}) => ({
  title: "Ship the beta", intent: "Learn early", expected: "Beta in users' hands", constraints: "", deadline: "2025-06-30",
  currentSummary: "Alpha works", criteria: [criterion()], ...extra,
});

export const clarify = (extra: Record<string, unknown> = {}) => ({ type: "clarify", baseGoalVersion: 1, draft: draft(), ...extra });

export const proposal = (id: string, extra: Record<string, unknown> = {}) => ({
  id, title: `Do ${id}`, delivery: `${id} delivered`, acceptance: `${id} accepted`, deadline: "", dependsOn: [] as string[], ...extra,
});

export const plan = (proposals: unknown[], extra: Record<string, unknown> = {}) => ({ type: "plan", baseGoalVersion: 1, proposals, ...extra });

// A stored proposal as the page keeps it.
export function stored(id: string, extra: Partial<TaskProposal> = {}): TaskProposal {
  return {
    id, title: `Do ${id}`, delivery: `${id} delivered`, acceptance: `${id} accepted`, deadline: "", dependsOn: [],
    status: "suggested", baseGoalVersion: 1, ...extra,
  };
}

// The message a refused operation throws, or "none".
export function refusal(run: () => unknown): string {
  try {
    run();
  } catch (error) {
    return (error as Error).message;
  }
  return "none";
}
