import { useEffect, useMemo, useRef, type ReactNode } from "react";
import type { RunViewRequest } from "../../navigation";
import type { TaskMode, TaskRecord, WorkspaceSnapshot } from "../../state";
import { resolve_task_directories } from "../../tasks/directories";
import type { InspectorState } from "./inspector_state";
import type { InspectorChange } from "./use_inspector_state";
import type { RecipientPickerPlace } from "../runs/RecipientPicker";
import { WorkbenchPage, type LinkedArtifact, type RunShownSource } from "./WorkbenchPage";

interface Props {
  readonly snapshot: WorkspaceSnapshot;
  // Loads the task's stored history and reconciles it (the store's ensureTaskReady).
  readonly ensureTaskReady: (task_id: string) => Promise<TaskRecord>;
  readonly inspector: InspectorState<LinkedArtifact>;
  readonly onInspectorChange: InspectorChange<LinkedArtifact>;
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
}

// The workbench of the workspace's active task; opening a task makes it ready.
export function ActiveTaskWorkbench(props: Props) {
  const { snapshot, ensureTaskReady, inspector, onInspectorChange, onCreateRealTask, onRunShown, headerActions, renderOperations, renderMembers, onModeChange, runRequest, onRunRequestTaken, onOpenGoal } = props;
  const task = snapshot.tasks.find((candidate) => candidate.id === snapshot.activeTaskId);
  const task_id = task?.id;
  // Once per opened task, whatever function the caller passes on each render.
  const ensure = useRef(ensureTaskReady);
  ensure.current = ensureTaskReady;
  useEffect(() => {
    // A failure shows where the history is shown (the trace tab); the conversation stays usable.
    if (task_id !== undefined) ensure.current(task_id).catch(() => undefined);
  }, [task_id]);
  const directories = useMemo(
    () => (task === undefined ? [] : resolve_task_directories(snapshot, task)),
    [snapshot, task],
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
      onCreateRealTask={onCreateRealTask}
      onRunShown={onRunShown}
      headerActions={headerActions?.(task)}
      operations={renderOperations?.(task)}
      members={renderMembers?.(task)}
      recipientPicker={props.renderRecipientPicker === undefined ? undefined : (place) => props.renderRecipientPicker?.(task, place)}
      onModeChange={onModeChange === undefined ? undefined : (mode) => onModeChange(task, mode)}
      runRequest={runRequest}
      onRunRequestTaken={onRunRequestTaken}
      onOpenGoal={onOpenGoal === undefined || goal === undefined ? undefined : (focus) => onOpenGoal(goal.id, focus)}
    />
  );
}
