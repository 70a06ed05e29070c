import type { ReactNode } from "react";
import type { TaskRecord, WorkspaceSnapshot } from "../../state";
import { PlanPanel, type PlanRunning } from "./PlanPanel";
import { TaskActionButtons } from "./TaskActionButtons";
import { use_task_dialogs } from "./task_dialogs";
import { TaskOperationsPanel } from "./TaskOperationsPanel";

// What the task views add to a task's workbench.
export interface TaskPanelSlots {
  readonly headerActions: (task: TaskRecord) => ReactNode;
  readonly renderOperations: (task: TaskRecord) => ReactNode;
  readonly onCreateRealTask: () => void;
}

interface Props {
  readonly snapshot: WorkspaceSnapshot;
  // The plan's run operations for a task, where runs are possible.
  readonly planRunning?: (task: TaskRecord) => PlanRunning | undefined;
  readonly children: (slots: TaskPanelSlots) => ReactNode;
}

export function TaskPanels({ snapshot, planRunning, children }: Props) {
  const dialogs = use_task_dialogs();
  if (dialogs === null) throw new Error("TaskPanels needs a TaskDialogsHost above it");
  return children({
    headerActions: (task) => task.demo === true ? null : (
      <TaskActionButtons task={task} onEdit={() => dialogs.open_edit(task.id)} onDelete={() => dialogs.open_delete(task.id)} />
    ),
    renderOperations: (task) => task.demo === true ? null : (
      <TaskOperationsPanel
        snapshot={snapshot}
        task={task}
        onEdit={() => dialogs.open_edit(task.id)}
        onNewSubtask={(parent) => dialogs.open_new_task({ kind: "subtask", parentTaskId: parent })}
        onOpenTask={dialogs.open_task}
        renderPlan={(action) => <PlanPanel task={task} action={action} running={planRunning?.(task)} />}
      />
    ),
    onCreateRealTask: () => dialogs.open_new_task({ kind: "blank" }),
  });
}
