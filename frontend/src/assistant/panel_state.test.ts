// @vitest-environment node
import { describe, expect, it } from "vitest";
import { line_events, run_member, task_record, task_run } from "../test-support/event_fixtures";
import { create_goal } from "../goals";
import type { Goal, MemberRunStatus, TaskRecord } from "../state";
import { invocation_details } from "./invocation";
import { assistant_panel_state, proposal_list_status, retry_input } from "./panel_state";
import { with_assistant } from "./records";

const goal = (patch: Parameters<typeof with_assistant>[1]): Goal =>
  with_assistant({ ...create_goal({ title: "Ship" }, { now: "2026-03-01T10:00:00.000Z" }), id: "g" }, { taskId: "t", ...patch });

const task = (status: MemberRunStatus, extra: Partial<TaskRecord> = {}): TaskRecord =>
  task_record("t", [task_run("r", [run_member("m", "codex", status)])], { kind: "goal_assistant", goalId: "g", ...extra });

describe("the assistant's states", () => {
  it("says stopping once asked, for as long as the turn runs", () => {
    expect(assistant_panel_state(goal({ requestPhase: "plan" }), task("running"), true).kind).toBe("stopping");
    expect(assistant_panel_state(goal({ requestPhase: "plan" }), task("stopped"), true)).toMatchObject({ kind: "stopped", phase: "plan" });
  });

  // A runtime that retries an unreachable model says so instead of "Thinking…".
  it("says the runtime retries, and why, while it does", () => {
    const error = (willRetry: boolean) => line_events([{ type: "codex.app_server.error", params: { willRetry, error: { message: "Reconnecting... waiting for network" } } }], { memberId: "m" });
    const retrying = assistant_panel_state(goal({ requestPhase: "clarify" }), task("running", { events: error(true) }), false);
    expect(retrying).toMatchObject({ kind: "retrying", activity: { label: "Runtime error; retrying", summary: "Reconnecting... waiting for network" } });
    expect(assistant_panel_state(goal({ requestPhase: "clarify" }), task("running", { events: error(false) }), false).kind).toBe("thinking");
  });

  it.each<[string, Goal, TaskRecord | undefined, boolean, string | null]>([
    ["no assistant", goal({}), undefined, false, null],
    ["a plan request on its way", goal({}), undefined, true, "starting"],
    ["a plan turn running", goal({ requestPhase: "plan" }), task("running"), false, "starting"],
    ["a clarify turn running", goal({ requestPhase: "clarify" }), task("running"), true, "busy"],
    ["a plan reply not read yet", goal({ requestPhase: "plan" }), task("completed"), false, "checking"],
    ["a plan reply read", goal({ processedRunId: "r" }), task("completed"), false, null],
    ["a failed plan turn", goal({ requestPhase: "plan" }), task("failed"), false, null],
    ["a plan history still loading", goal({ requestPhase: "plan" }), task("completed", { historyPending: true }), false, null],
  ])("of the proposal list with %s", (_name, given, assistant, pending, expected) => {
    expect(proposal_list_status(given, assistant, pending)).toBe(expected);
  });

  it("retries with the person's words, not the stand-in of an empty request", () => {
    const said = (text: string) => task("failed", { messages: [{ id: "u", role: "user", text, createdAt: "", runId: "r" }] });
    expect(retry_input(said("More testers"), said("").runs[0])).toBe("More testers");
    expect(retry_input(said("Please propose tasks for this goal."), said("").runs[0])).toBe("");
  });
});

describe("the run's invocation details", () => {
  const usage = (last: number, total: number) => ({
    method: "thread/tokenUsage/updated",
    params: {
      threadId: "th", turnId: "turn-2",
      tokenUsage: {
        last: { inputTokens: last, cachedInputTokens: 1, outputTokens: 2, reasoningOutputTokens: 3, totalTokens: last + 2 },
        total: { inputTokens: total, outputTokens: 4, totalTokens: total + 4 }, modelContextWindow: 200000,
      },
    },
  });
  const settings = {
    runtimes: [], models: [{ id: "e", name: "Big", modelId: "gpt-big", enabled: true, runtimeIds: ["codex"], providerId: "p", reasoningEffort: "high" as const }],
    providers: [{ id: "p", name: "Acme", baseUrl: "", credentialEnv: "" }],
  };

  it("puts what was asked beside what the runtime reported, the newest report winning", () => {
    const member = { ...run_member("m", "codex", "running"), model: "gpt-big" };
    const events = line_events([
      { type: "thread.started", thread_id: "th" },
      { type: "codex.app_server.thread_ready", threadId: "th", model: "gpt-big-2", modelProvider: "acme", reasoningEffort: "high" },
      { method: "turn/started", params: { threadId: "th", turn: { id: "turn-1" } } },
      usage(10, 10), usage(20, 30),
    ]);
    const found = invocation_details(task_record("t", [task_run("r", [member])], { events }), task_run("r", [member]), settings);
    expect(found).toMatchObject({
      runId: "r", requestedModel: "gpt-big", requestedProvider: "Acme", confirmedModel: "gpt-big-2", confirmedProvider: "acme",
      confirmedReasoning: "high", sessionId: "th", turnId: "turn-2", contextWindow: 200000, responseCharacters: 0, running: true,
      latestUsage: { input: 20, cachedInput: 1, output: 2, reasoningOutput: 3, total: 22 },
      conversationUsage: { input: 30, output: 4, total: 34 },
    });
  });

  it("adds up the runs of a runtime that reports each turn alone, and leaves out what it never said", () => {
    const claude = (id: string) => ({ ...run_member("m", "claude", "completed"), id });
    const runs = [task_run("r1", [claude("m")]), task_run("r2", [claude("m")])];
    const result = (input: number) => ({ type: "result", result: "ok", usage: { input_tokens: input, output_tokens: 5 } });
    const events = [...line_events([result(100)], { runId: "r1" }), ...line_events([result(50)], { runId: "r2" })];
    const found = invocation_details(task_record("t", runs, { events }), runs[1], settings);
    expect(found.latestUsage).toEqual({ input: 50, output: 5, total: 55 });
    expect(found.conversationUsage).toEqual({ input: 150, output: 10, total: 160 });
    expect(found.confirmedModel).toBeUndefined();
    expect(found.requestedProvider).toBeUndefined();
  });
});
