import { useEffect, useState } from "react";
import { ACTIVITY_LABELS, summarize_run_activity, type RunActivity } from "../../events";
import { event_time } from "../../events/event_time";
import { use_language } from "../../i18n/LanguageProvider";
import type { TaskRecord, TaskRun } from "../../state";
import { format_elapsed } from "../../text/elapsed";
import { use_run_actions } from "./run_actions";
import { RUN_VIEW_TEXTS as T } from "./run_texts";
import { Button } from "../ui";

const QUIET_MS = 15_000;

// Now, again every second while `live`.
function use_now(live: boolean): number {
  const [now, set_now] = useState(() => Date.now());
  useEffect(() => {
    if (!live) return;
    set_now(Date.now());
    const timer = setInterval(() => set_now(Date.now()), 1000);
    return () => clearInterval(timer);
  }, [live]);
  return now;
}

interface Props {
  readonly task: TaskRecord;
  readonly run: TaskRun;
  readonly latest: boolean;
  readonly onStop?: () => void;
  readonly onViewRun: () => void;
}

// What to change where a tool refused to run, with the way to that runtime's settings.
function FailureAdvice({ advice }: { readonly advice: NonNullable<RunActivity["advice"]> }) {
  const { pick_text: pick } = use_language();
  const open = use_run_actions()?.open_runtime_settings;
  return (
    <span className="run-feedback-advice" role="note">
      {pick(advice.text)}
      {open !== undefined && (
        <Button size="sm" variant="ghost" className="run-feedback-settings" onClick={() => open(advice.runtimeId)}>
          {pick(T.open_runtime_settings)}
        </Button>
      )}
    </span>
  );
}

// Above the send box: what the shown run does, for how long, and Stop while it runs.
export function RunFeedbackLine({ task, run, latest, onStop, onViewRun }: Props) {
  const { pick_text: pick, language } = use_language();
  const running = run.members.some((member) => member.status === "running");
  const now = use_now(running);
  const activity = summarize_run_activity(task, run, undefined, language);
  const member = run.members.length > 1 ? run.members.find((each) => each.id === activity.memberId) : undefined;
  // An event time that does not parse counts as 0: none.
  const last = event_time(activity.lastEventAt);
  const started = event_time(run.createdAt);
  const end = running ? now : last > 0 ? last : started;
  const quiet = running && last > 0 && now - last >= QUIET_MS;
  const label = language === "zh" ? ACTIVITY_LABELS[activity.label] : activity.label;
  return (
    <div className="run-feedback" data-phase={activity.phase}>
      <span className={activity.phase === "starting" ? "phase-icon spinning" : "phase-icon"} aria-hidden="true" />
      <span className="run-feedback-label">{member === undefined ? label : `${label} · ${member.role}`}</span>
      {activity.failure !== undefined ? (
        <span className="run-feedback-summary run-feedback-failure">{activity.failure}</span>
      ) : activity.summary !== undefined && <span className="run-feedback-summary">{activity.summary}</span>}
      {activity.advice !== undefined && <FailureAdvice advice={activity.advice} />}
      <span className="run-feedback-elapsed">{format_elapsed(end - started)}</span>
      {quiet && <span className="run-feedback-quiet">{pick(T.last_event) + format_elapsed(now - last) + pick(T.ago)}</span>}
      {running && latest ? (
        <Button size="sm" variant="danger" className="run-stop" disabled={onStop === undefined} onClick={onStop}>{pick(T.stop)}</Button>
      ) : (
        <Button size="sm" className="run-view" onClick={onViewRun}>{pick(T.view_run)}</Button>
      )}
    </div>
  );
}
