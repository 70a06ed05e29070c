import "./tasks.css";
import { useEffect, useMemo, useState, type ReactNode } from "react";
import { assign, type WorkspaceSnapshot } from "../../state";
import { DeleteTaskDialog } from "./DeleteTaskDialog";
import { EditTaskDialog } from "./EditTaskDialog";
import { NewTaskDialog, type NewTaskPreset } from "./NewTaskDialog";
import { TaskDialogsContext, type TaskDialogs } from "./task_dialogs";
import { use_task_ports } from "./task_ports";

interface Props {
  readonly snapshot: WorkspaceSnapshot;
  // The root view asked for a new task (Ctrl+N, the palette, a "+"): the
  // dialog opens and the request is taken.
  readonly newTaskPending?: boolean;
  readonly onNewTaskTaken?: () => void;
  // Whether the edit or delete dialog is open: the window's shortcuts rest meanwhile.
  readonly onTaskDialogChange?: (open: boolean) => void;
  readonly children: ReactNode;
}

// The new-task, edit and delete dialogs of the page, and Ctrl+N.
export function TaskDialogsHost({ snapshot, newTaskPending = false, onNewTaskTaken, onTaskDialogChange, children }: Props) {
  const ports = use_task_ports();
  const [preset, set_preset] = useState<NewTaskPreset | null>(null);
  const [editing, set_editing] = useState<string | null>(null);
  const [deleting, set_deleting] = useState<string | null>(null);
  // Looked up only while a task is edited: a live event would otherwise scan every task for none.
  const edited = editing === null ? undefined : snapshot.tasks.find((task) => task.id === editing);
  const dialogs = useMemo<TaskDialogs>(() => ({
    open_new_task: set_preset,
    open_edit: set_editing,
    open_delete: set_deleting,
    open_task: (task_id) => void ports.update((current) => assign(current, { activeTaskId: task_id })).catch(() => undefined),
  }), [ports]);
  useEffect(() => {
    if (!newTaskPending) return;
    onNewTaskTaken?.();
    set_preset((current) => current ?? { kind: "blank" });
  }, [newTaskPending, onNewTaskTaken]);
  const task_dialog_open = edited !== undefined || deleting !== null;
  useEffect(() => {
    onTaskDialogChange?.(task_dialog_open);
  }, [task_dialog_open, onTaskDialogChange]);
  useEffect(() => () => onTaskDialogChange?.(false), [onTaskDialogChange]);
  return (
    <TaskDialogsContext.Provider value={dialogs}>
      {children}
      {preset !== null && (
        <NewTaskDialog snapshot={snapshot} preset={preset} onClose={() => set_preset(null)} onCreated={() => set_preset(null)} />
      )}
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
