// One activity for a run (or one of its members): what the newest running
// member does, or how the run ended.

import type { MemberRunStatus, RunMember, TaskRecord, TaskRun } from "../state";
import type { ActivityLabel, ActivityPhase, RunActivity } from "../output/activity";
import { member_output_state } from "./member_output";
import { failure_reason, type MemberOutputState } from "../output/output_state";
import { event_time } from "./event_time";
import { agent_record } from "../runtimes/adapters";
import type { Language } from "../text/both_texts";

const SETTLED_SUMMARY: readonly (readonly [MemberRunStatus, ActivityPhase, ActivityLabel])[] = [
  ["failed", "failed", "Run failed"],
  ["interrupted", "interrupted", "Run interrupted"],
  ["stopped", "stopped", "Stopped"],
  ["completed", "completed", "Run complete"],
];

// Outside Chinese the English summary stands in for the Chinese one; the
// label is kept as its English name for the view to pick its language.
function pick_text(activity: RunActivity, language: Language): RunActivity {
  if (language === "zh" || activity.summaryEn === undefined) return activity;
  return { ...activity, summary: activity.summaryEn };
}

export function summarize_run_activity(
  task: TaskRecord, run: TaskRun, member_id?: string, language: Language = "en",
): RunActivity {
  const chosen = member_id === undefined ? run.members : run.members.filter((member) => member.id === member_id);
  const running = chosen.filter((member) => member.status === "running");
  if (chosen.length === 0) return { phase: "waiting", label: "Waiting for runtime" };
  if (running.length > 0) {
    const newest = newest_of(task, run, running);
    return pick_text({ ...newest.state.activity, memberId: newest.member.id }, language);
  }

  const [status, phase, label] = SETTLED_SUMMARY.find(([status]) => chosen.some((member) => member.status === status))
    ?? SETTLED_SUMMARY[SETTLED_SUMMARY.length - 1];
  // The member named is the newest of those whose status gave the phase: a
  // member that completed after another was stopped does not stand for the stop.
  const giving = chosen.filter((member) => member.status === status);
  const newest = newest_of(task, run, giving.length > 0 ? giving : chosen);
  const summary: { -readonly [K in keyof RunActivity]: RunActivity[K] } = { phase, label, memberId: newest.member.id };
  const last = newest_of(task, run, chosen).state.activity.lastEventAt;
  if (last !== undefined) summary.lastEventAt = last;
  const failure = phase === "failed" ? failure_reason(newest.state) : undefined;
  if (failure !== undefined) {
    summary.failure = failure;
    const { runtime } = newest.member;
    const advice = agent_record(runtime.adapter).failure_advice(failure);
    if (advice !== undefined) summary.advice = { text: advice, runtimeId: runtime.id };
  }
  return summary;
}

// The member whose last event is the newest (a time that does not parse counts as 0).
function newest_of(task: TaskRecord, run: TaskRun, members: readonly RunMember[]): { member: RunMember; state: MemberOutputState } {
  return members
    .map((member) => ({ member, state: member_output_state(task, run, member) }))
    .sort((a, b) => event_time(b.state.activity.lastEventAt) - event_time(a.state.activity.lastEventAt))[0];
}
