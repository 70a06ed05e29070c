import "./tasks.css";
import { useEffect, useMemo, useState, type ReactNode } from "react";
import { assign, type WorkspaceSnapshot } from "../../state";
import { DeleteTaskDialog } from "./DeleteTaskDialog";
import { EditTaskDialog } from "./EditTaskDialog";
import type { NewTaskPreset } from "./NewTaskDialog";
import { TaskDialogsContext, type TaskDialogs } from "./task_dialogs";
import { use_task_ports } from "./task_ports";

interface Props {
  readonly snapshot: WorkspaceSnapshot;
  // The new-task dialog is the root view's, so that it opens over any page.
  readonly onNewTask: (preset: NewTaskPreset) => void;
  // Whether the edit or delete dialog is open: the window's shortcuts rest meanwhile.
  readonly onTaskDialogChange?: (open: boolean) => void;
  readonly children: ReactNode;
}

// The edit and delete dialogs of the workbench; the new-task dialog is asked
// of the root view.
export function TaskDialogsHost({ snapshot, onNewTask, onTaskDialogChange, children }: Props) {
  const ports = use_task_ports();
  const [editing, set_editing] = useState<string | null>(null);
  const [deleting, set_deleting] = useState<string | null>(null);
  // Looked up only while a task is edited: a live event would otherwise scan every task for none.
  const edited = editing === null ? undefined : snapshot.tasks.find((task) => task.id === editing);
  const dialogs = useMemo<TaskDialogs>(() => ({
    open_new_task: onNewTask,
    open_edit: set_editing,
    open_delete: set_deleting,
    open_task: (task_id) => void ports.update((current) => assign(current, { activeTaskId: task_id })).catch(() => undefined),
  }), [ports, onNewTask]);
  const task_dialog_open = edited !== undefined || deleting !== null;
  useEffect(() => {
    onTaskDialogChange?.(task_dialog_open);
  }, [task_dialog_open, onTaskDialogChange]);
  useEffect(() => () => onTaskDialogChange?.(false), [onTaskDialogChange]);
  return (
    <TaskDialogsContext.Provider value={dialogs}>
      {children}
      {edited !== undefined && <EditTaskDialog snapshot={snapshot} task={edited} onClose={() => set_editing(null)} />}
      {deleting !== null && (
        <DeleteTaskDialog
          snapshot={snapshot}
          taskId={deleting}
          onClose={() => set_deleting(null)}
          onOpenTask={(task_id) => {
            set_deleting(null);
            dialogs.open_task(task_id);
          }}
        />
      )}
    </TaskDialogsContext.Provider>
  );
}
