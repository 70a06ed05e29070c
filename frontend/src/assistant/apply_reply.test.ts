// @vitest-environment node
import { describe, expect, it } from "vitest";
import { run_member, task_record, task_run } from "../test-support/event_fixtures";
import { create_goal } from "../goals";
import { deep_freeze, type ChatMessage, type Goal, type MemberRunStatus, type TaskRecord, type WorkspaceSnapshot } from "../state";
import { apply_assistant_reply } from "./apply_reply";
import { ASSISTANT_TEXTS } from "./messages";
import { with_assistant, type AssistantPatch, type TaskProposal } from "./records";
import { block, clarify, draft, plan, proposal, stored } from "../test-support/assistant_replies";

const base: Goal = { ...create_goal({ title: "Ship", expected: "Beta", deadline: "2025-06-30" }, { now: "2025-03-01T10:00:00.000Z" }), id: "g" };
const asked = (phase: "clarify" | "plan", extra: AssistantPatch = {}) => with_assistant(base, { taskId: "t", requestPhase: phase, ...extra });

interface Setup {
  readonly live?: Goal;
  // The goal as the run started; the live goal when absent, none when null.
  readonly context?: Goal | null;
  readonly reply?: string;
  readonly messages?: ChatMessage[];
  readonly status?: MemberRunStatus;
  readonly task?: Partial<TaskRecord>;
}

function workspace({ live = asked("clarify"), context, reply = block(clarify()), messages, status = "completed", task }: Setup): WorkspaceSnapshot {
  const goal_then = context === undefined ? live : context;
  const run = { ...task_run("r", [run_member("m", "codex", status)]), ...(goal_then !== null ? { context: { goal: goal_then, task: { title: "Goal assistant", acceptance: "", businessStatus: "todo" as const, requirementsVersion: 0 } } } : {}) };
  const said: ChatMessage[] = messages ?? [{ id: "a", role: "assistant", text: reply, createdAt: "2026-01-01T00:00:00.000Z", runId: "r", memberId: "m" }];
  return deep_freeze({
    version: 2, goals: [live], agents: [], settings: { runtimes: [], models: [] },
    tasks: [task_record("t", [run], { kind: "goal_assistant", goalId: "g", messages: said, ...task })],
  });
}

const applied = (setup: Setup, language: "en" | "zh" = "en") => apply_assistant_reply(workspace(setup), "g", "r", language).goals[0];

describe("applying a finished reply", () => {
  it.each<[string, Setup]>([
    ["the goal has no assistant task", { live: with_assistant(base, { requestPhase: "clarify" }) }],
    ["the run was applied already", { live: asked("clarify", { processedRunId: "r" }) }],
    ["the task is of another kind", { task: { kind: undefined } }],
    ["the task is another goal's", { task: { goalId: "other" } }],
    ["the task's history is still pending", { task: { historyPending: true } }],
    ["the run is not the task's last", { task: { runs: [task_run("r", [run_member("m", "codex", "completed")]), task_run("later", [])] } }],
    ["the run has no members", { task: { runs: [task_run("r", [])] } }],
    ["a member is still running", { status: "running" }],
    ["the run failed", { status: "failed" }],
    ["no phase was asked for", { live: with_assistant(base, { taskId: "t" }) }],
  ])("leaves the workspace alone when %s", (_, setup) => {
    const snapshot = workspace(setup);
    expect(apply_assistant_reply(snapshot, "g", "r")).toBe(snapshot);
    expect(apply_assistant_reply(snapshot, "missing", "r")).toBe(snapshot);
  });

  const draft_edited = with_assistant(asked("clarify"), { draft: { ...draft(), title: "Mine" } });
  const proposals_edited = with_assistant(asked("plan"), { proposals: [stored("a", { edited: true })] });
  // Each case fails one check and passes the ones before it.
  it.each<[string, Setup, string]>([
    ["no goal at the run's start", { context: null }, ASSISTANT_TEXTS.goal_changed.en],
    ["another goal at the run's start", { context: { ...asked("clarify"), id: "other" } }, ASSISTANT_TEXTS.goal_changed.en],
    ["a goal revised since", { context: { ...asked("clarify"), version: 0 } }, ASSISTANT_TEXTS.goal_changed.en],
    ["a context revised since", { context: { ...asked("clarify"), currentState: { ...base.currentState, version: 0 } } }, ASSISTANT_TEXTS.context_changed.en],
    ["a newer request", { live: asked("plan"), context: asked("clarify") }, ASSISTANT_TEXTS.newer_request.en],
    ["a draft edited during the reply", { live: draft_edited, context: asked("clarify") }, ASSISTANT_TEXTS.edited_during_reply.en],
    ["proposals edited during the reply", { live: proposals_edited, context: asked("plan"), reply: block(plan([proposal("b")])) }, ASSISTANT_TEXTS.edited_during_reply.en],
    ["no assistant message", { messages: [{ id: "u", role: "user", text: "Hi", createdAt: "", runId: "r" }] }, ASSISTANT_TEXTS.reply_incomplete.en],
    ["a reply still streaming", { messages: [{ id: "a", role: "assistant", text: block(clarify()), createdAt: "", runId: "r", streaming: true }] }, ASSISTANT_TEXTS.reply_incomplete.en],
    ["a reply without block", { reply: "What should it do?" }, ASSISTANT_TEXTS.final_block.en],
    ["a reply for another phase", { reply: block(plan([proposal("a")])) }, ASSISTANT_TEXTS.phase_differs.en],
  ])("stores the first failure: %s", (_, setup, expected) => {
    const goal = applied(setup);
    expect(goal.assistant).toMatchObject({ processedRunId: "r", error: expected });
    expect(goal.assistant?.requestPhase).toBeUndefined();
    // Only the assistant state changed.
    expect({ ...goal, assistant: undefined }).toEqual({ ...(setup.live ?? asked("clarify")), assistant: undefined });
  });

  it("stores the error in the interface language", () => {
    expect(applied({ reply: "?" }, "zh").assistant?.error).toBe(ASSISTANT_TEXTS.final_block.zh);
  });

  it("stores a draft with the versions it was made against, and nothing for a question", () => {
    const goal = applied({ live: asked("clarify", { error: "Earlier" }), reply: block(clarify({ draft: draft({ title: " Ship it " }) })) });
    expect(goal.assistant).toEqual({
      taskId: "t", input: "", processedRunId: "r", draft: { ...draft(), title: "Ship it" }, draftGoalVersion: 1, draftStateVersion: 1, proposals: [],
    });
    expect(applied({ reply: block(clarify({ draft: null })) }).assistant).toEqual({ taskId: "t", input: "", processedRunId: "r", proposals: [] });
  });

  it("stores the merged proposals of a plan reply, once per run", () => {
    const current: TaskProposal[] = [stored("kept", { status: "adopted", taskId: "task-1" }), stored("old")];
    const live = asked("plan", { proposals: current });
    const snapshot = workspace({ live, reply: block(plan([proposal("new", { dependsOn: ["kept"] })])) });
    const once = apply_assistant_reply(snapshot, "g", "r");
    expect(once.goals[0].assistant?.proposals).toEqual([current[0], stored("new", { dependsOn: ["kept"] })]);
    expect(apply_assistant_reply(once, "g", "r")).toBe(once);
  });
});
