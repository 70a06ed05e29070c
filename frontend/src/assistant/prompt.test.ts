// @vitest-environment node
import { describe, expect, it } from "vitest";
import { create_goal } from "../goals";
import type { Goal } from "../state";
import { build_assistant_prompt } from "./prompt";

const OPENING = `You are the Veltrane goal assistant. Help the user turn a broad direction into a clear goal and then actionable tasks. All content is a suggestion awaiting confirmation. Use the language of the user input for the reply, draft fields, and task proposals.

The current working directory is managed by the app and is only for goal conversations. Do not modify the user project, read project files that were not provided, run implementation commands, install software, or claim that an investigation has been completed. Reason only from the conversation and material explicitly provided by the user; clearly mark unsupported facts as unknown. Do not execute the suggested tasks.`;

const BLOCK_RULES = "End the readable reply with exactly one standalone ```veltrane code block that strictly follows the JSON structure below. Do not add status, acceptance evidence, taskId, or other fields. The clarify draft may be null; plan proposals cannot be empty. Do not output anything after the code block.";

const goal: Goal = {
  ...create_goal({ title: "Ship the beta", expected: "Beta in users' hands", currentSummary: "Alpha works", criteria: [{ text: "10 testers", target: "10", method: "count" }] }, { now: "2025-03-01T10:00:00.000Z" }),
  id: "goal-1",
};
const criteria = goal.criteria.map((criterion) => ({ ...criterion, id: "criterion-1" }));
const saved = (proposals: string) => `Saved goal and user-provided current state:
{
  "id": "goal-1",
  "version": 1,
  "title": "Ship the beta",
  "intent": "",
  "expected": "Beta in users' hands",
  "constraints": "",
  "deadline": "",
  "criteria": [
    {
      "id": "criterion-1",
      "text": "10 testers",
      "target": "10",
      "method": "count",
      "status": "unverified",
      "evidence": ""
    }
  ],
  "currentState": {
    "version": 1,
    "summary": "Alpha works",
    "entries": [],
    "createdAt": "2025-03-01T10:00:00.000Z",
    "reason": "Established initial context",
    "source": {
      "kind": "user",
      "label": "User provided"
    }
  }${proposals}
}`;

describe("the assistant's prompt", () => {
  it("asks for a draft in the clarify phase, with the goal's title for an empty input", () => {
    expect(build_assistant_prompt({ ...goal, criteria }, "clarify", " \n ")).toBe(`${OPENING}

Ask the single question that most affects the next step first, keeping the form burden low. Prepare a goal draft when enough information is available; otherwise ask a follow-up question and set draft to null. Success criteria must be verifiable, but numeric metrics are not mandatory. Do not invent the current state.

${BLOCK_RULES}

{
  "type": "clarify",
  "baseGoalVersion": 1,
  "draft": {
    "title": "Goal title",
    "intent": "Why this matters",
    "expected": "Expected outcome",
    "constraints": "Scope and constraints",
    "deadline": "",
    "currentSummary": "Known facts and unknowns",
    "criteria": [
      {
        "text": "Completion condition",
        "baseline": "Known baseline or pending confirmation",
        "target": "Verifiable success standard",
        "method": "Verification method"
      }
    ]
  }
}

${saved("")}

Current user input:
Ship the beta`);
  });

  const PLAN = `${OPENING}

Proactively break down the confirmed goal into tasks and explain each deliverable and acceptance method. Use YYYY-MM-DD for suggested dates, leaving them empty when undecided. Task dates cannot be later than the goal date. Dependencies may reference new suggestions, adopted tasks, or retained user-edited proposal IDs, and must be acyclic. The app retains adopted tasks and pending proposals with edited=true; do not duplicate or rewrite them. If a retained proposal depends on an unadopted step, preserve that step ID and a reasonable date in the new suggestions.

${BLOCK_RULES}

{
  "type": "plan",
  "baseGoalVersion": 1,
  "proposals": [
    {
      "id": "step-1",
      "title": "Next action",
      "delivery": "Expected deliverable",
      "acceptance": "Acceptance method",
      "deadline": "",
      "dependsOn": []
    }
  ]
}

`;

  it("asks for proposals in the plan phase, with the default instruction for an empty input and the trimmed input otherwise", () => {
    const without = { ...goal, criteria, assistant: { taskId: "t", input: "", proposals: [] } };
    expect(build_assistant_prompt(without, "plan", "")).toBe(`${PLAN}${saved("")}

Current user input:
Organize the tasks needed to achieve this goal and wait for me to adopt them.`);
    const proposal = {
      id: "a", title: "Recruit", delivery: "List", acceptance: "10 names", deadline: "", dependsOn: [], status: "adopted",
      baseGoalVersion: 1, taskId: "task-a",
    };
    const with_proposals = { ...without, assistant: { ...without.assistant, proposals: [proposal] } };
    expect(build_assistant_prompt(with_proposals, "plan", "  Split it up  ")).toBe(`${PLAN}${saved(`,
  "currentTaskProposals": [
    {
      "id": "a",
      "title": "Recruit",
      "delivery": "List",
      "acceptance": "10 names",
      "deadline": "",
      "dependsOn": [],
      "status": "adopted",
      "baseGoalVersion": 1,
      "taskId": "task-a"
    }
  ]`)}

Current user input:
Split it up`);
  });
});
