import { memo } from "react";
import { activity_label_text, summarize_run_activity, type RunActivity } from "../../events";
import { use_language } from "../../i18n/LanguageProvider";
import type { RunMember, TaskRecord, TaskRun } from "../../state";
import { format_time } from "../../text/time";
import { RuntimeLogo } from "../runtimes/RuntimeLogo";
import { IconButton, OpenDetailsIcon } from "../ui";
import { RUN_VIEW_TEXTS as T } from "./run_texts";
import type { Language } from "../../text/both_texts";

interface Props {
  readonly task: TaskRecord;
  readonly run: TaskRun;
  // Only this member's row; every member's when null.
  readonly memberId: string | null;
  readonly onViewRun: () => void;
}

// One row per member of the shown run: what it does and when it last spoke.
export function ActivityList({ task, run, memberId, onViewRun }: Props) {
  const { pick_text: pick, language } = use_language();
  const members = run.members.filter((member) => memberId === null || member.id === memberId);
  if (members.length === 0) return null;
  return (
    <ul className="activity-list" aria-label={pick(T.activity)}>
      {members.map((member) => (
        <ActivityRow
          key={member.id}
          member={member}
          activity={summarize_run_activity(task, run, member.id, language)}
          language={language}
          onViewRun={onViewRun}
        />
      ))}
    </ul>
  );
}

interface RowProps {
  readonly member: RunMember;
  // Made anew on each event; the row compares what it holds.
  readonly activity: RunActivity;
  readonly language: Language;
  readonly onViewRun: () => void;
}

function same_activity(before: RunActivity, after: RunActivity): boolean {
  return before.phase === after.phase && before.label === after.label
    && before.lastEventAt === after.lastEventAt && before.summary === after.summary && before.failure === after.failure;
}

// A member's row redraws only when its own activity changes, so that output of
// one member leaves the other rows alone.
const ActivityRow = memo(function ActivityRow({ member, activity, language, onViewRun }: RowProps) {
  const { pick_text: pick } = use_language();
  return (
    <li className="activity-row" data-phase={activity.phase}>
      <RuntimeLogo runtimeId={member.runtime.id} adapter={member.runtime.adapter} label={member.name} />
      <span className="activity-role">{member.role}</span>
      <span className={activity.phase === "starting" ? "phase-icon spinning" : "phase-icon"} aria-hidden="true" />
      <span className="activity-label">{pick(activity_label_text(activity.label))}</span>
      {activity.lastEventAt !== undefined && <time className="activity-time">{format_time(activity.lastEventAt, language)}</time>}
      {activity.failure !== undefined ? (
        <span className="activity-summary activity-failure">{activity.failure}</span>
      ) : activity.summary !== undefined && <span className="activity-summary">{activity.summary}</span>}
      <IconButton size="sm" className="activity-details" label={pick(T.run_details) + member.role}
        icon={<OpenDetailsIcon size={14} aria-hidden="true" />} onClick={onViewRun} />
    </li>
  );
}, (before, after) => before.member === after.member && before.language === after.language
  && before.onViewRun === after.onViewRun && same_activity(before.activity, after.activity));
