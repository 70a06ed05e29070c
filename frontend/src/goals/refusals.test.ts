// @vitest-environment node
// Every refusal of the goal rules, each with the message it gives, on frozen
// inputs (a refusal changes nothing).
import { describe, expect, it } from "vitest";
import { deep_freeze, type ReviewSchedule } from "../state";
import { task } from "../test-support/snapshots";
import { make_state_entry, revise_goal_state, update_goal_context } from "./context";
import { create_goal, revise_goal } from "./definition";
import { check_goal_criterion, save_goal_stage, set_goal_status } from "./lifecycle";
import { accept_goal_change, propose_goal_change, propose_task_result } from "./proposals";
import { record_goal_review } from "./reviews";
import { goal_with_checks, made_goal, T1 } from "../test-support/goals";
import { validate_review_schedule } from "./weekly";
import { ensure_goal_directories } from "../tasks/directories";
import { Refusal } from "../text/both_texts";

const goal = made_goal({ expected: "Done", criteria: ["A"] });
const entry = deep_freeze(make_state_entry("fact", "known", undefined, { now: T1 }));
const stale = deep_freeze(revise_goal_state(
  propose_goal_change(goal, { title: "p", entries: [entry], source: entry.source }), { reason: "moved", entries: [] }));
const schedule = (extra: Partial<ReviewSchedule>): ReviewSchedule =>
  ({ enabled: true, weekday: 1, hour: 9, timeZone: "Europe/Berlin", startedAt: T1, ...extra });
const base_context = { summary: "", reason: "r", baseStateVersion: 1 };

describe("refusals", () => {
  it.each<[string, () => unknown, string, string]>([
    ["create_goal with a blank title", () => create_goal({ title: "  " }), "Describe the goal you want to pursue first.", "请先描述你想要达成的目标。"],
    ["revise_goal with a blank title", () => revise_goal(goal, { title: " ", reason: "r" }), "Goal name cannot be empty.", "目标名称不能为空。"],
    ["revise_goal without a reason", () => revise_goal(goal, { title: "t", reason: " " }), "Record why this goal is being revised.", "请记录修订此目标的原因。"],
    ["make_state_entry with blank text", () => make_state_entry("fact", " \n"), "Enter context details.", "请输入上下文内容。"],
    ["make_state_entry with a blank source label", () => make_state_entry("fact", "x", { kind: "url", label: " " }), "Enter a source.", "请输入来源。"],
    ["revise_goal_state on an older version", () => revise_goal_state(goal, { reason: "r", baseStateVersion: 0 }), "Context has changed. Review the latest version before saving.", "上下文已变更。请先查看最新版本再保存。"],
    ["revise_goal_state without a reason", () => revise_goal_state(goal, { reason: "" }), "Record why this change was made.", "请记录此次变更的原因。"],
    ["a metric without its definition", () => update_goal_context(goal, { ...base_context, entryText: "x", entryKind: "metric", metricName: "n", metricValue: "3" }), "A metric needs a name, value, and measurement definition.", "指标需要名称、数值和度量定义。"],
    ["a metric whose value is no number", () => update_goal_context(goal, { ...base_context, entryText: "x", entryKind: "metric", metricName: "n", metricValue: "3 ms", metricDefinition: "d" }), "A metric needs a name, value, and measurement definition.", "指标需要名称、数值和度量定义。"],
    ["an emptied revised entry", () => update_goal_context(goal, { ...base_context, entryText: " ", revisedEntryId: "state-entry-x" }), "A revised context entry cannot be empty.", "修订的上下文条目不能为空。"],
    ["a proposal without entries", () => propose_goal_change(goal, { title: "t", entries: [], source: entry.source }), "A change proposal needs content and evidence.", "变更提议需要内容和依据。"],
    ["a proposal without a title", () => propose_goal_change(goal, { title: " ", entries: [entry], source: entry.source }), "A change proposal needs content and evidence.", "变更提议需要内容和依据。"],
    ["a task result without a goal", () => propose_task_result(undefined, task("t"), { id: "r", summary: "s", evidence: "", createdAt: T1, verdict: "submitted", requirementsVersion: 0 }), "Link a goal and submit a result first", "请先关联目标并提交结果"],
    ["a task without a result", () => propose_task_result(goal, task("t"), undefined), "Link a goal and submit a result first", "请先关联目标并提交结果"],
    ["accepting a stale proposal", () => accept_goal_change(stale, stale.proposals[0].id), "This proposal is based on older context. Review the changes and confirm the evidence again.", "此提议基于较早的上下文。请查看变更并重新确认依据。"],
    ["a verdict without evidence", () => check_goal_criterion(goal, goal.criteria[0].id, "unsatisfied", " "), "Enter acceptance evidence before confirming the success criterion.", "确认成功标准前，请先填写验收依据。"],
    ["achieved without criteria", () => set_goal_status(made_goal(), "achieved"), "Confirm each success criterion and record its evidence before marking the goal achieved.", "将目标标记为已达成前，请逐条确认成功标准并记录依据。"],
    ["achieved with an unchecked criterion", () => set_goal_status(goal_with_checks([["satisfied", "log"], ["unverified", ""]]), "achieved"), "Confirm each success criterion and record its evidence before marking the goal achieved.", "将目标标记为已达成前，请逐条确认成功标准并记录依据。"],
    ["achieved with a satisfied criterion lacking evidence", () => set_goal_status(goal_with_checks([["satisfied", ""]]), "achieved"), "Confirm each success criterion and record its evidence before marking the goal achieved.", "将目标标记为已达成前，请逐条确认成功标准并记录依据。"],
    ["a stage without a name", () => save_goal_stage(goal, { id: "", title: " ", description: "", status: "planned" }), "Enter a stage name.", "请输入阶段名称。"],
    ["a review without a conclusion", () => record_goal_review(goal, { judgement: "unknown", summary: "", evidence: "", nextActions: [] }), "Enter a review conclusion.", "请输入复盘结论。"],
    ["a judgement without evidence", () => record_goal_review(goal, { judgement: "at_risk", summary: "s", evidence: " ", nextActions: [] }), "A progress judgement needs an expected standard and supporting evidence.", "进展判断需要预期标准和支撑依据。"],
    ["weekday 7", () => validate_review_schedule(schedule({ weekday: 7 })), "Invalid review schedule.", "复盘计划无效。"],
    ["hour 9.5", () => validate_review_schedule(schedule({ hour: 9.5 })), "Invalid review schedule.", "复盘计划无效。"],
    ["an unreadable start", () => validate_review_schedule(schedule({ startedAt: "soon" })), "Invalid review schedule.", "复盘计划无效。"],
    ["an unknown zone", () => validate_review_schedule(schedule({ timeZone: "Mars/Olympus" })), "Select a valid review time zone.", "请选择有效的复盘时区。"],
    ["an empty zone", () => validate_review_schedule(schedule({ timeZone: "" })), "Select a valid review time zone.", "请选择有效的复盘时区。"],
  ])("%s", (_name, operation, en, zh) => {
    let thrown: unknown;
    try {
      operation();
    } catch (error) {
      thrown = error;
    }
    expect(thrown).toBeInstanceOf(Refusal);
    expect((thrown as Refusal).texts).toEqual({ en, zh });
  });

  it("ensure_goal_directories of a missing goal", async () => {
    const update = (transform: (s: never) => unknown) => Promise.resolve(void transform({ goals: [], tasks: [] } as never));
    await expect(ensure_goal_directories(update as never, "goal-x", null)).rejects.toThrow("Goal does not exist");
  });
});
