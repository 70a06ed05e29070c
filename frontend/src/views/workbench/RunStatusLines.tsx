import { useCallback } from "react";
import { use_language } from "../../i18n/LanguageProvider";
import { pending_permission_requests, type PendingPermissionRequest } from "../../runs/permission_requests";
import type { TaskRecord, TaskRun } from "../../state";
import { differs_only_in_output } from "../../tasks/output_change";
import type { Language } from "../../text/both_texts";
import { ActivityList } from "../runs/ActivityList";
import { ApprovalList } from "../runs/ApprovalList";
import { use_run_actions } from "../runs/run_actions";
import { RunFeedbackLine } from "../runs/RunFeedbackLine";
import { same_items, use_kept } from "./use_kept";
import { use_live_task_at_tick } from "./use_paced_task";

const NO_REQUESTS: readonly PendingPermissionRequest[] = [];

// The approvals a task record waits for, found once per record: the lines
// compare the shown record's with each new one's.
const approvals_by_record = new WeakMap<TaskRecord, { readonly language: Language; readonly requests: readonly PendingPermissionRequest[] }>();

function approvals_of(task: TaskRecord, language: Language): readonly PendingPermissionRequest[] {
  const known = approvals_by_record.get(task);
  if (known?.language === language) return known.requests;
  const requests = pending_permission_requests(task, language);
  approvals_by_record.set(task, { language, requests });
  return requests;
}

interface Props {
  readonly task: TaskRecord;
  // The shown run; none before the first.
  readonly run: TaskRun | undefined;
  readonly past: boolean;
  // Only this member's activity; every member's when null.
  readonly memberId: string | null;
  readonly onStop: (() => void) | undefined;
  readonly onViewRun: () => void;
}

// Above the send box: what the shown run's members do, the run's line and the
// approvals they wait for, read from the task as it is now. Output that
// changes only what the members do and when they last spoke is shown at the
// shared four-a-second tick of the trace and the artifacts, not on every
// frame of a stream; an approval that comes or goes, and any other change,
// at once.
export function RunStatusLines({ run, past, memberId, onStop, onViewRun, ...props }: Props) {
  const { language } = use_language();
  const only_activity = useCallback(
    (shown: TaskRecord, next: TaskRecord) => differs_only_in_output(shown, next)
      && (past || same_items(approvals_of(shown, language), approvals_of(next, language))),
    [past, language],
  );
  const task = use_live_task_at_tick(props.task, only_activity) ?? props.task;
  const actions = use_run_actions();
  // The same list while no request comes or goes, so that the cards are left alone.
  const approvals = use_kept(past ? NO_REQUESTS : approvals_of(task, language), same_items);
  const demo = task.demo === true;
  return (
    <>
      {!demo && run !== undefined && <ActivityList task={task} run={run} memberId={memberId} onViewRun={onViewRun} />}
      {!demo && run !== undefined && <RunFeedbackLine task={task} run={run} latest={!past} onStop={onStop} onViewRun={onViewRun} />}
      {actions !== null && <ApprovalList requests={approvals} onRespond={actions.respond} />}
    </>
  );
}
