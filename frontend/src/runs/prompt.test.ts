// @vitest-environment node
import { describe, expect, it } from "vitest";
import { deep_freeze, type ChatMessage, type RuntimeConfig, type TaskMember } from "../state";
import { goal, runtime, task } from "../test-support/snapshots";
import { build_member_prompt, goal_context_suffix, limit } from "./prompt";
import { ARGUMENT_LIMIT_BYTES, PROMPT_LIMIT_BYTES, prompt_budget, prompt_byte_length } from "./prompt_bytes";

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

describe("a new session's transcript within the launch limits", () => {
  const reply = (id: string, text: string) => message(id, "assistant", text, { memberId: "m1" });
  const long_history = deep_freeze(task("t", {
    members: [coder],
    messages: Array.from({ length: 3000 }, (_, index) => reply(`m${index}`, `reply ${index} ${"x".repeat(1000)}`)),
  }));
  const huge_reply = deep_freeze(task("t", {
    members: [coder],
    messages: [message("1", "user", "Start"), reply("2", `${"a".repeat(5_000_000)}😀${"z".repeat(5_000_000)}`), message("3", "user", "And now?")],
  }));

  it.each([
    ["3,000 replies of 1 KB, whole prompt 1 MiB", long_history, PROMPT_LIMIT_BYTES],
    ["3,000 replies of 1 KB, one launch argument", long_history, ARGUMENT_LIMIT_BYTES],
    ["a 10 MB reply, whole prompt 1 MiB", huge_reply, PROMPT_LIMIT_BYTES],
    ["a 10 MB reply, one launch argument", huge_reply, ARGUMENT_LIMIT_BYTES],
  ])("%s: under the limit, the newest message whole, the cut marked", (_name, history, budget) => {
    const prompt = build_member_prompt(history, "Go on", coder, false, budget);
    expect(new TextEncoder().encode(prompt).length).toBeLessThanOrEqual(budget);
    const newest = history.messages.at(-1)!;
    expect(prompt).toContain(`[${newest.role} · ${newest.role === "user" ? "user" : "Coder"}]\n${newest.text}\n\nCurrent user instruction:\nGo on`);
    expect(prompt).toMatch(/omitted to fit the prompt limit|\[Content exceeded the limit and was truncated\]/);
  });

  it("keeps the start and the end of a reply too long for its share, never splitting a character", () => {
    const prompt = build_member_prompt(huge_reply, "Go on", coder, false, PROMPT_LIMIT_BYTES);
    const kept = prompt.split("[assistant · Coder]\n")[1].split("\n\n[user · user]")[0];
    expect(kept).toMatch(/^a+\n\[Content exceeded the limit and was truncated\]\nz+$/);
    expect(prompt).toContain("[user · user]\nStart\n\n[assistant · Coder]");
  });

  it("says how many older messages were left out, and keeps everything when it fits", () => {
    const prompt = build_member_prompt(long_history, "Go on", coder, false, ARGUMENT_LIMIT_BYTES);
    const omitted = Number(/\[(\d+) earlier messages were omitted to fit the prompt limit; the manager keeps the full conversation\.\]/.exec(prompt)![1]);
    expect(prompt.split("[assistant · Coder]").length - 1 + omitted).toBe(3000);
    expect(build_member_prompt(team, "  Go on \n", coder, false, PROMPT_LIMIT_BYTES)).toBe(new_session);
  });

  it.each<[string, Partial<RuntimeConfig>, string, readonly string[], number]>([
    ["a tool that reads the prompt elsewhere", { args: ["--fast"] }, "", [], PROMPT_LIMIT_BYTES],
    ["the prompt as a whole argument", { args: ["-p", "{prompt}"] }, "", [], ARGUMENT_LIMIT_BYTES],
    ["the prompt inside an argument with the model", { args: ["--ask={prompt} via {model}"] }, "big-model", [], ARGUMENT_LIMIT_BYTES - 11 - 9],
    ["the default model when none is chosen", { args: ["{model}:{prompt}"], defaultModel: "tiny" }, " ", [], ARGUMENT_LIMIT_BYTES - 5],
    ["the prompt twice in one argument", { args: ["{prompt}|{prompt}"] }, "", [], Math.floor((ARGUMENT_LIMIT_BYTES - 1) / 2)],
    ["more working directories named in the prompt", { args: [] }, "", ["/x", "/é"], PROMPT_LIMIT_BYTES - 12 - 512],
  ])("the prompt budget for %s", (_name, extra, model, directories, expected) => {
    expect(prompt_budget(runtime("r", extra), model, directories)).toBe(expected);
  });

  it.each([
    ["ASCII", "abc", 3],
    ["two, three and four byte characters", "é中😀", 9],
    ["a NUL and a lone half count as U+FFFD", "\0\ud800", 6],
  ])("counts the bytes of %s", (_name, text, bytes) => {
    expect(prompt_byte_length(text)).toBe(bytes);
  });
});
