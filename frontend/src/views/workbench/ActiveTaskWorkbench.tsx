import { useLayoutEffect, useMemo, useRef, type ReactNode } from "react";
import type { RunViewRequest } from "../../navigation";
import type { TaskMode, TaskRecord, WorkspaceSnapshot } from "../../state";
import { export_task_record } from "../../shell/commands";
import { resolve_task_directories } from "../../tasks/directories";
import type { InspectorState } from "./inspector_state";
import type { InspectorChange } from "./use_inspector_state";
import type { TraceHistory } from "./TraceTab";
import type { RecipientPickerPlace } from "../tasks/RecipientPicker";
import { same_outline } from "./live_task";
import { same_items, use_kept } from "./use_kept";
import type { TaskArtifact } from "../../artifacts";
import { WorkbenchPage, type RunShownSource } from "./WorkbenchPage";

interface Props {
  readonly snapshot: WorkspaceSnapshot;
  // Loads the task's stored history and reconciles it (the store's ensureTaskReady).
  readonly ensureTaskReady: (task_id: string) => Promise<TaskRecord>;
  // Why the active task's stored history did not load, when it did not.
  readonly historyError?: string;
  readonly inspector: InspectorState<TaskArtifact>;
  readonly onInspectorChange: InspectorChange<TaskArtifact>;
  readonly onCreateRealTask?: () => void;
  readonly onRunShown?: RunShownSource;
  // The task views' additions: buttons in the header, the operations tab's panel.
  readonly headerActions?: (task: TaskRecord) => ReactNode;
  readonly renderOperations?: (task: TaskRecord) => ReactNode;
  readonly renderMembers?: (task: TaskRecord) => ReactNode;
  readonly renderRecipientPicker?: (task: TaskRecord, place: RecipientPickerPlace) => ReactNode;
  readonly onModeChange?: (task: TaskRecord, mode: TaskMode) => void;
  readonly runRequest?: RunViewRequest | null;
  readonly onRunRequestTaken?: () => void;
  readonly onOpenGoal?: (goal_id: string, focus_progress: boolean) => void;
  readonly onSaveArtifact?: (task_id: string, artifact: TaskArtifact, path: string) => Promise<void>;
}

const NO_DIRECTORIES: readonly string[] = [];

// The workbench of the workspace's active task; opening a task makes it ready.
export function ActiveTaskWorkbench(props: Props) {
  const { snapshot, ensureTaskReady, inspector, onInspectorChange, onCreateRealTask, onRunShown, headerActions, renderOperations, renderMembers, onModeChange, runRequest, onRunRequestTaken, onOpenGoal } = props;
  const task = snapshot.tasks.find((candidate) => candidate.id === snapshot.activeTaskId);
  const task_id = task?.id;
  // Once per opened task, whatever function the caller passes on each render.
  const ensure = useRef(ensureTaskReady);
  ensure.current = ensureTaskReady;
  // Asked for as the task's frame goes into the document, not after it is
  // painted: the history's first request is then on its way while the frame
  // is laid out and drawn.
  useLayoutEffect(() => {
    // A failure shows where the history is shown (the trace tab); the conversation stays usable.
    if (task_id !== undefined) ensure.current(task_id).catch(() => undefined);
  }, [task_id]);
  const { historyError } = props;
  const history = useMemo<TraceHistory | undefined>(() => (task_id === undefined ? undefined : {
    error: historyError,
    retry: () => void ensure.current(task_id).catch(() => undefined),
    export: () => ensure.current(task_id).then(export_task_record),
  }), [task_id, historyError]);
  // The same list while its directories stay, so that a live event leaves the send box alone.
  const directories = use_kept(task === undefined ? NO_DIRECTORIES : resolve_task_directories(snapshot, task), same_items);
  // The header's buttons, the member editor and the recipient picker see the
  // task's outline: a live event that only adds output leaves them alone. The
  // operations panel shows results and plans, and is given the task itself.
  const outline = use_kept(task, same_outline);
  const { renderRecipientPicker } = props;
  const header_actions = useMemo(() => outline && headerActions?.(outline), [headerActions, outline]);
  const members = useMemo(() => outline && renderMembers?.(outline), [renderMembers, outline]);
  const recipient_picker = useMemo(
    () => (outline === undefined || renderRecipientPicker === undefined ? undefined : (place: RecipientPickerPlace) => renderRecipientPicker(outline, place)),
    [renderRecipientPicker, outline],
  );
  if (task === undefined) return null;
  const goal = task.goalId === undefined ? undefined : snapshot.goals.find((candidate) => candidate.id === task.goalId);
  return (
    <WorkbenchPage
      task={task}
      goal={goal}
      directories={directories}
      inspector={inspector}
      onInspectorChange={onInspectorChange}
      history={history}
      onCreateRealTask={onCreateRealTask}
      onRunShown={onRunShown}
      headerActions={header_actions}
      operations={renderOperations?.(task)}
      members={members}
      recipientPicker={recipient_picker}
      onModeChange={onModeChange === undefined ? undefined : (mode) => onModeChange(task, mode)}
      runRequest={runRequest}
      onRunRequestTaken={onRunRequestTaken}
      onSaveArtifact={props.onSaveArtifact}
      onOpenGoal={onOpenGoal === undefined || goal === undefined ? undefined : (focus) => onOpenGoal(goal.id, focus)}
    />
  );
}
