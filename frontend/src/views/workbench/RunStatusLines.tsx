import { useMemo } from "react";
import { use_language } from "../../i18n/LanguageProvider";
import { pending_permission_requests, type PendingPermissionRequest } from "../../runs/permission_requests";
import type { TaskRecord, TaskRun } from "../../state";
import { ActivityList } from "../runs/ActivityList";
import { ApprovalList } from "../runs/ApprovalList";
import { use_run_actions } from "../runs/run_actions";
import { RunFeedbackLine } from "../runs/RunFeedbackLine";
import { use_live_task } from "./live_task";
import { same_items, use_kept } from "./use_kept";

const NO_REQUESTS: readonly PendingPermissionRequest[] = [];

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
// approvals they wait for, read from the task as it is now.
export function RunStatusLines({ run, past, memberId, onStop, onViewRun, ...props }: Props) {
  const task = use_live_task(props.task);
  const { language } = use_language();
  const actions = use_run_actions();
  // The same list while no request comes or goes, so that the cards are left alone.
  const approvals = use_kept(useMemo(() => (past ? NO_REQUESTS : pending_permission_requests(task, language)), [task, past, language]), same_items);
  const demo = task.demo === true;
  return (
    <>
      {!demo && run !== undefined && <ActivityList task={task} run={run} memberId={memberId} onViewRun={onViewRun} />}
      {!demo && run !== undefined && <RunFeedbackLine task={task} run={run} latest={!past} onStop={onStop} onViewRun={onViewRun} />}
      {actions !== null && <ApprovalList requests={approvals} onRespond={actions.respond} />}
    </>
  );
}
