import { createContext, useContext } from "react";
import type { NewTaskPreset } from "./NewTaskDialog";

// Opening the task dialogs from anywhere below their host.
export interface TaskDialogs {
  readonly open_new_task: (preset: NewTaskPreset) => void;
  readonly open_edit: (task_id: string) => void;
  readonly open_delete: (task_id: string) => void;
  readonly open_task: (task_id: string) => void;
}

export const TaskDialogsContext = createContext<TaskDialogs | null>(null);

export function use_task_dialogs(): TaskDialogs | null {
  return useContext(TaskDialogsContext);
}
