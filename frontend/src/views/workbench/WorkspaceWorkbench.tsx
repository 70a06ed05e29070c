import { useCallback, useMemo } from "react";
import { read_pasted_attachments } from "../../shell/commands";
import { is_native_shell } from "../../shell/native_bridge";
import type { RunViewRequest } from "../../navigation";
import type { TaskRecord } from "../../state";
import type { StoreView } from "../../store/workspace_store";
import { use_run_operations, use_workspace_operations, use_workspace_outline, use_workspace_view } from "../../store/use_workspace_store";
import { use_page_task_ports } from "../tasks/page_task_ports";
import type { NewTaskPreset } from "../tasks/NewTaskDialog";
import { TaskDialogsHost } from "../tasks/TaskDialogsHost";

// The root view's new-task dialog, loaded with this chunk.
export { NewTaskHost } from "../tasks/NewTaskHost";
import { TaskViewPortsContext, type TaskViewPorts } from "../tasks/task_ports";
import { TaskPanels } from "../tasks/TaskPanels";
import { RunActionsContext, type RunActions } from "../runs/run_actions";
import { ActiveTaskWorkbench } from "./ActiveTaskWorkbench";
import { LiveTaskContext } from "./live_task";
import type { InspectorState } from "./inspector_state";
import type { InspectorChange } from "./use_inspector_state";
import { record_saved_artifact, type TaskArtifact } from "../../artifacts";

interface Props {
  // Kept by the root view, so that it outlives a change of task.
  readonly inspector: InspectorState<TaskArtifact>;
  readonly onInspectorChange: InspectorChange<TaskArtifact>;
  // The root view's new-task dialog, with the presets of where it was asked for.
  readonly onNewTask?: (preset: NewTaskPreset) => void;
  readonly onTaskDialogChange?: (open: boolean) => void;
  readonly onOpenSettings?: () => void;
  // The settings page at one runtime.
  readonly onOpenRuntimeSettings?: (runtime_id: string) => void;
  // The agents page at a member's profile.
  readonly onOpenAgent?: (profile_id: string) => void;
  // The tasks page, opened once a task is deleted.
  readonly onShowTasks?: TaskViewPorts["show_tasks"];
  // A run to show (the running page's rows), taken once its task is shown.
  readonly runRequest?: RunViewRequest | null;
  readonly onRunRequestTaken?: () => void;
  // The task's goal on the goals page.
  readonly onOpenGoal?: (goal_id: string, focus_progress: boolean) => void;
}

const stay = () => undefined;
const history_errors_of = (view: StoreView) => view.historyErrors;
const plans_stopped_on_load_of = (view: StoreView) => view.plansStoppedOnLoad;

// The workbench of the store's active task, once the workspace is loaded,
// with the task dialogs and panels.
export function WorkspaceWorkbench(props: Props) {
  const { inspector, onInspectorChange, onNewTask = stay, onTaskDialogChange, onOpenSettings = stay, onShowTasks = stay, onOpenAgent = stay } = props;
  const { runRequest, onRunRequestTaken, onOpenGoal, onOpenRuntimeSettings } = props;
  // The frame is drawn from the workspace's outline, the same while live
  // events only add output: a live event reaches the conversation through
  // the live task alone, and leaves this and the frame alone.
  const outline = use_workspace_outline();
  const history_errors = use_workspace_view(history_errors_of);
  const plans_stopped_on_load = use_workspace_view(plans_stopped_on_load_of);
  const store = use_workspace_operations();
  const runs = use_run_operations();
  const { on_run_shown, toggle_orchestration, start_plan_step, send_task_message, stop_active_task_runs, respond_permission_request } = runs;
  const run_actions = useMemo<RunActions>(() => ({
    send: send_task_message,
    stop_active: stop_active_task_runs,
    respond: respond_permission_request,
    read_paste: read_pasted_attachments,
    desktop: is_native_shell,
    open_runtime_settings: onOpenRuntimeSettings,
  }), [send_task_message, stop_active_task_runs, respond_permission_request, onOpenRuntimeSettings]);
  const save_artifact = useCallback(
    (task_id: string, artifact: TaskArtifact, path: string) => record_saved_artifact(store.update, task_id, artifact, path),
    [store],
  );
  const ports = use_page_task_ports(store, runs, onOpenSettings, onShowTasks, onOpenAgent);
  const { forgetPlanStoppedOnLoad } = store;
  const plan_running = useCallback((task: TaskRecord) => ({
    toggle: (start: boolean) => toggle_orchestration(task.id, start),
    run_step: async (step: Parameters<typeof start_plan_step>[1]) => void await start_plan_step(task.id, step),
    stopped_on_load: plans_stopped_on_load.includes(task.id),
    forget_stopped_on_load: () => forgetPlanStoppedOnLoad(task.id),
  }), [toggle_orchestration, start_plan_step, plans_stopped_on_load, forgetPlanStoppedOnLoad]);
  const frame = useMemo(() => outline === null ? null : (
    <TaskViewPortsContext.Provider value={ports}>
      <RunActionsContext.Provider value={run_actions}>
        <TaskDialogsHost snapshot={outline} onNewTask={onNewTask} onTaskDialogChange={onTaskDialogChange}>
          <div className="workspace-workbench">
            <TaskPanels snapshot={outline} planRunning={plan_running}>
              {(panels) => (
                <ActiveTaskWorkbench
                  snapshot={outline}
                  ensureTaskReady={store.ensureTaskReady}
                  historyError={history_errors[outline.activeTaskId ?? ""]}
                  inspector={inspector}
                  onInspectorChange={onInspectorChange}
                  onRunShown={on_run_shown}
                  runRequest={runRequest}
                  onRunRequestTaken={onRunRequestTaken}
                  onOpenGoal={onOpenGoal}
                  onSaveArtifact={save_artifact}
                  {...panels}
                />
              )}
            </TaskPanels>
          </div>
        </TaskDialogsHost>
      </RunActionsContext.Provider>
    </TaskViewPortsContext.Provider>
  ), [outline, history_errors, ports, run_actions, onNewTask, onTaskDialogChange, plan_running, store, inspector,
    onInspectorChange, on_run_shown, runRequest, onRunRequestTaken, onOpenGoal, save_artifact]);
  return <LiveTaskContext.Provider value>{frame}</LiveTaskContext.Provider>;
}
