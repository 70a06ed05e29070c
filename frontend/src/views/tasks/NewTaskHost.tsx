import "./tasks.css";
import { use_run_operations, use_workspace_operations, use_workspace_outline } from "../../store/use_workspace_store";
import { NewTaskDialog, type NewTaskPreset } from "./NewTaskDialog";
import { use_page_task_ports } from "./page_task_ports";
import { TaskViewPortsContext, type TaskViewPorts } from "./task_ports";

interface Props {
  readonly preset: NewTaskPreset;
  readonly onClose: () => void;
  // The new task, the active one by then.
  readonly onCreated: (task_id: string) => void;
  readonly onOpenSettings: () => void;
  readonly onShowTasks: TaskViewPorts["show_tasks"];
}

const ignore = () => undefined;

// The page's one new-task dialog, above whatever page asked for it (Ctrl+N,
// the palette, the task list, the workbench, a goal, an agent profile).
export function NewTaskHost({ preset, onClose, onCreated, onOpenSettings, onShowTasks }: Props) {
  const snapshot = use_workspace_outline();
  const ports = use_page_task_ports(use_workspace_operations(), use_run_operations(), onOpenSettings, onShowTasks, ignore);
  if (snapshot === null) return null;
  return (
    <TaskViewPortsContext.Provider value={ports}>
      <NewTaskDialog snapshot={snapshot} preset={preset} onClose={onClose} onCreated={onCreated} />
    </TaskViewPortsContext.Provider>
  );
}
