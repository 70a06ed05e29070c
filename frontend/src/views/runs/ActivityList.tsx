import { useMemo } from "react";
import { activity_label_text, summarize_run_activity } from "../../events";
import { useLanguage } from "../../i18n/LanguageProvider";
import type { TaskRecord, TaskRun } from "../../state";
import { format_time } from "../../text/time";
import { RuntimeLogo } from "../runtimes/RuntimeLogo";
import { RUN_VIEW_TEXTS as T } from "./run_texts";

interface Props {
  readonly task: TaskRecord;
  readonly run: TaskRun;
  // Only this member's row; every member's when null.
  readonly memberId: string | null;
  readonly onViewRun: () => void;
}

// One row per member of the shown run: what it does and when it last spoke.
export function ActivityList({ task, run, memberId, onViewRun }: Props) {
  const { pick_text: pick, language } = useLanguage();
  const rows = useMemo(() => run.members
    .filter((member) => memberId === null || member.id === memberId)
    .map((member) => ({ member, activity: summarize_run_activity(task, run, member.id, language) })), [task, run, memberId, language]);
  if (rows.length === 0) return null;
  return (
    <ul className="activity-list" aria-label={pick(T.activity)}>
      {rows.map(({ member, activity }) => (
        <li key={member.id} className="activity-row" data-phase={activity.phase}>
          <RuntimeLogo runtimeId={member.runtime.id} adapter={member.runtime.adapter} label={member.name} />
          <span className="activity-role">{member.role}</span>
          <span className={activity.phase === "starting" ? "phase-icon spinning" : "phase-icon"} aria-hidden="true" />
          <span className="activity-label">{pick(activity_label_text(activity.label))}</span>
          {activity.lastEventAt !== undefined && <time className="activity-time">{format_time(activity.lastEventAt, language)}</time>}
          {activity.summary !== undefined && <span className="activity-summary">{activity.summary}</span>}
          <button type="button" className="activity-details" aria-label={pick(T.run_details) + member.role} title={pick(T.run_details) + member.role} onClick={onViewRun}>
            ↗
          </button>
        </li>
      ))}
    </ul>
  );
}
