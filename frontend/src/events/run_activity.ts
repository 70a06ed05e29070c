// One activity for a run (or one of its members): what the newest running
// member does, or how the run ended.

import type { MemberRunStatus, TaskRecord, TaskRun } from "../state";
import type { ActivityLabel, ActivityPhase, RunActivity } from "./activity";
import { member_output_state } from "./member_output";
import { event_time } from "./event_time";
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
  const members = running.length > 0 ? running : chosen;
  if (members.length === 0) return { phase: "waiting", label: "Waiting for runtime" };

  const newest = members
    .map((member) => ({ member, activity: member_output_state(task, run, member).activity }))
    .sort((a, b) => event_time(b.activity.lastEventAt) - event_time(a.activity.lastEventAt))[0];
  if (running.length > 0) return pick_text({ ...newest.activity, memberId: newest.member.id }, language);

  const [, phase, label] = SETTLED_SUMMARY.find(([status]) => members.some((member) => member.status === status))
    ?? SETTLED_SUMMARY[SETTLED_SUMMARY.length - 1];
  const summary: { -readonly [K in keyof RunActivity]: RunActivity[K] } = { phase, label, memberId: newest.member.id };
  if (newest.activity.lastEventAt !== undefined) summary.lastEventAt = newest.activity.lastEventAt;
  return summary;
}
