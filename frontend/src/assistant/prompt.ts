// The goal assistant's instruction: seven fixed paragraphs in English, with
// the reply template and the saved goal as indented JSON whose keys come in
// a fixed order.

import type { Goal } from "../state";
import { FENCE_OPENER } from "./reply_block";
import type { AssistantPhase } from "./records";

const ROLE = "You are the Veltrane goal assistant. Help the user turn a broad direction into a clear goal and then actionable tasks. All content is a suggestion awaiting confirmation. Use the language of the user input for the reply, draft fields, and task proposals.";

const BOUNDARIES = "The current working directory is managed by the app and is only for goal conversations. Do not modify the user project, read project files that were not provided, run implementation commands, install software, or claim that an investigation has been completed. Reason only from the conversation and material explicitly provided by the user; clearly mark unsupported facts as unknown. Do not execute the suggested tasks.";

const PHASE_GUIDANCE: Readonly<Record<AssistantPhase, string>> = {
  clarify: "Ask the single question that most affects the next step first, keeping the form burden low. Prepare a goal draft when enough information is available; otherwise ask a follow-up question and set draft to null. Success criteria must be verifiable, but numeric metrics are not mandatory. Do not invent the current state.",
  plan: "Proactively break down the confirmed goal into tasks and explain each deliverable and acceptance method. Use YYYY-MM-DD for suggested dates, leaving them empty when undecided. Task dates cannot be later than the goal date. Dependencies may reference new suggestions, adopted tasks, or retained user-edited proposal IDs, and must be acyclic. The app retains adopted tasks and pending proposals with edited=true; do not duplicate or rewrite them. If a retained proposal depends on an unadopted step, preserve that step ID and a reasonable date in the new suggestions.",
};

const BLOCK_RULES = `End the readable reply with exactly one standalone ${FENCE_OPENER} code block that strictly follows the JSON structure below. Do not add status, acceptance evidence, taskId, or other fields. The clarify draft may be null; plan proposals cannot be empty. Do not output anything after the code block.`;

const DEFAULT_PLAN_INPUT = "Organize the tasks needed to achieve this goal and wait for me to adopt them.";

function reply_template(goal: Goal, phase: AssistantPhase): object {
  if (phase === "clarify") {
    return {
      type: "clarify",
      baseGoalVersion: goal.version,
      draft: {
        title: "Goal title",
        intent: "Why this matters",
        expected: "Expected outcome",
        constraints: "Scope and constraints",
        deadline: "",
        currentSummary: "Known facts and unknowns",
        criteria: [{
          text: "Completion condition",
          baseline: "Known baseline or pending confirmation",
          target: "Verifiable success standard",
          method: "Verification method",
        }],
      },
    };
  }
  return {
    type: "plan",
    baseGoalVersion: goal.version,
    proposals: [{
      id: "step-1",
      title: "Next action",
      delivery: "Expected deliverable",
      acceptance: "Acceptance method",
      deadline: "",
      dependsOn: [],
    }],
  };
}

function saved_goal(goal: Goal): object {
  const proposals = goal.assistant?.proposals ?? [];
  return {
    id: goal.id,
    version: goal.version,
    title: goal.title,
    intent: goal.intent,
    expected: goal.expected,
    constraints: goal.constraints,
    deadline: goal.deadline,
    criteria: goal.criteria,
    currentState: goal.currentState,
    ...(proposals.length > 0 ? { currentTaskProposals: proposals } : {}),
  };
}

export function build_assistant_prompt(goal: Goal, phase: AssistantPhase, input: string): string {
  const text = input.trim();
  const request = text !== "" ? text : phase === "plan" ? DEFAULT_PLAN_INPUT : goal.title;
  return [
    ROLE,
    BOUNDARIES,
    PHASE_GUIDANCE[phase],
    BLOCK_RULES,
    JSON.stringify(reply_template(goal, phase), null, 2),
    `Saved goal and user-provided current state:\n${JSON.stringify(saved_goal(goal), null, 2)}`,
    `Current user input:\n${request}`,
  ].join("\n\n");
}
