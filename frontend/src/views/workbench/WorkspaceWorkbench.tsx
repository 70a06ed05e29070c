import { useCallback } from "react";
import type { TaskRecord } from "../../state";
import { use_run_operations, use_workspace_store } from "../../store/use_workspace_store";
import { use_page_task_ports } from "../tasks/page_task_ports";
import { TaskDialogsHost } from "../tasks/TaskDialogsHost";
import { TaskViewPortsContext } from "../tasks/task_ports";
import { TaskPanels } from "../tasks/TaskPanels";
import { ActiveTaskWorkbench } from "./ActiveTaskWorkbench";
import type { InspectorState } from "./inspector_state";
import type { InspectorChange } from "./use_inspector_state";
import type { LinkedArtifact } from "./WorkbenchPage";

interface Props {
  // Kept by the root view, so that it outlives a change of task.
  readonly inspector: InspectorState<LinkedArtifact>;
  readonly onInspectorChange: InspectorChange<LinkedArtifact>;
  readonly newTaskPending?: boolean;
  readonly onNewTaskTaken?: () => void;
  readonly onTaskDialogChange?: (open: boolean) => void;
}

// The workbench of the store's active task, once the workspace is loaded,
// with the task dialogs and panels.
export function WorkspaceWorkbench({ inspector, onInspectorChange, newTaskPending, onNewTaskTaken, onTaskDialogChange }: Props) {
  const store = use_workspace_store();
  const runs = use_run_operations();
  const { on_run_shown, toggle_orchestration, start_plan_step } = runs;
  const ports = use_page_task_ports(store, runs);
  const plan_running = useCallback((task: TaskRecord) => ({
    toggle: (start: boolean) => toggle_orchestration(task.id, start),
    run_step: async (step: Parameters<typeof start_plan_step>[1]) => void await start_plan_step(task.id, step),
  }), [toggle_orchestration, start_plan_step]);
  const { state } = store;
  if (state === null) return null;
  return (
    <TaskViewPortsContext.Provider value={ports}>
      <TaskDialogsHost snapshot={state} newTaskPending={newTaskPending} onNewTaskTaken={onNewTaskTaken} onTaskDialogChange={onTaskDialogChange}>
        <div className="workspace-workbench">
          <TaskPanels snapshot={state} planRunning={plan_running}>
            {(panels) => (
              <ActiveTaskWorkbench
                snapshot={state}
                ensureTaskReady={(task_id) => store.ensureTaskReady(task_id)}
                inspector={inspector}
                onInspectorChange={onInspectorChange}
                onRunShown={on_run_shown}
                {...panels}
              />
            )}
          </TaskPanels>
        </div>
      </TaskDialogsHost>
    </TaskViewPortsContext.Provider>
  );
}
