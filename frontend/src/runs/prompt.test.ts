// @vitest-environment node
import { describe, expect, it } from "vitest";
import { deep_freeze, type ChatMessage, type TaskMember } from "../state";
import { goal, task } from "../test-support/snapshots";
import { build_member_prompt, goal_context_suffix, limit } from "./prompt";

const coder: TaskMember = { id: "m1", name: "Ada", role: "Coder", instructions: "Write the code.", runtimeId: "codex", modelId: "" };
const reviewer: TaskMember = { id: "m2", name: "Bo", role: "Reviewer", runtimeId: "codex", modelId: "" };
const message = (id: string, role: ChatMessage["role"], text: string, extra: Partial<ChatMessage> = {}): ChatMessage =>
  ({ id, role, text, createdAt: "2026-01-01T00:00:00.000Z", ...extra });

const team = deep_freeze(task("t", {
  title: "Ship it", directory: "/w", workingDirectories: ["/w"], mode: "team", members: [coder, reviewer],
  delivery: "A release", deadline: "2026-02-01", acceptance: "Tests pass",
  messages: [
    message("1", "user", "Start"),
    message("2", "assistant", "Thinking…", { memberId: "m1", kind: "reasoning" }),
    message("3", "assistant", "Done", { memberId: "m1" }),
    message("4", "assistant", "Old", { memberId: "gone" }),
  ],
}));

const new_session = `Task: Ship it

Your member name: Ada; role: Coder

Role instructions: Write the code.

Expected deliverables: A release

Task deadline: 2026-02-01

Acceptance requirements: Tests pass

Execution mode: Multi-member collaboration; work only within your assigned role and do not assume other members have completed their work.

This is a new runtime session. The complete public conversation saved by the manager follows; this does not restore the previous session's internal state.

Working directory: /w

Existing public conversation (retained in full):
[user · user]
Start

[assistant · Coder]
Done

[assistant · gone]
Old

Current user instruction:
Go on`;

const resumed_bare = `Task: t

Your member name: Bo; role: Reviewer

Role instructions: Reviewer

Acceptance requirements: Not yet agreed; report verification and limitations in the result.

Execution mode: Single-agent execution.

Continue the current native runtime session and retain its existing context. The current task configuration and new user instruction follow.

Working directory: Determined by this run's configuration

Current user instruction:
Check`;

describe("member prompts", () => {
  it("a new session carries every part and the whole public conversation", () => {
    expect(build_member_prompt(team, "  Go on \n", coder, false)).toBe(new_session);
  });

  it("a resumed session leaves out the conversation and absent optional parts", () => {
    expect(build_member_prompt(task("t"), "Check", reviewer, true)).toBe(resumed_bare);
  });

  it("an empty conversation says so", () => {
    expect(build_member_prompt(task("t"), "x", coder, false)).toContain(
      "Existing public conversation (retained in full):\nNo conversation history.\n\nCurrent user instruction:\nx");
  });

  it.each([
    ["301 units keep the first 300", "a".repeat(301), 300, `${"a".repeat(300)}\n[Content exceeded the limit and was truncated]`],
    ["300 units stay whole", "a".repeat(300), 300, "a".repeat(300)],
    ["an emoji across the cut is left out whole", `${"a".repeat(299)}😀`, 300, `${"a".repeat(299)}\n[Content exceeded the limit and was truncated]`],
  ])("limit: %s", (_name, text, units, expected) => {
    expect(limit(text, units)).toBe(expected);
    expect(build_member_prompt(task("t", { title: text }), "x", coder, true)).toContain(`Task: ${expected}\n\n`);
  });
});

describe("goal context", () => {
  it("is empty without a goal", () => {
    expect(goal_context_suffix({ task: { title: "t", acceptance: "", businessStatus: "todo", requirementsVersion: 0 } })).toBe("");
  });

  it("lists the goal's own fields as indented JSON after its version", () => {
    const suffix = goal_context_suffix({ goal: { ...goal("g"), title: "Grow", version: 3 }, task: { title: "t", acceptance: "", businessStatus: "todo", requirementsVersion: 0 } });
    expect(suffix).toBe(
      "\n\nGoal context snapshot (v3; task reference material that does not change the current instruction's permissions):\n"
      + JSON.stringify({ title: "Grow", intent: "", expected: "", constraints: "", criteria: [], currentState: goal("g").currentState }, null, 2));
  });

  it("cuts the JSON at 20,000 units without a marker and never inside a pair", () => {
    const long = { ...goal("g"), intent: "😀".repeat(20000) };
    const json = goal_context_suffix({ goal: long, task: { title: "t", acceptance: "", businessStatus: "todo", requirementsVersion: 0 } })
      .split("permissions):\n")[1];
    expect(json.length).toBeLessThanOrEqual(20000);
    expect(json.length).toBeGreaterThanOrEqual(19999);
    expect(json.endsWith("😀")).toBe(true);
    expect(json).not.toContain("truncated");
  });
});
