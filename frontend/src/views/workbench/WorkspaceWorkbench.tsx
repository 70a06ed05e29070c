import { use_run_operations, use_workspace_store } from "../../store/use_workspace_store";
import { ActiveTaskWorkbench } from "./ActiveTaskWorkbench";
import type { InspectorState } from "./inspector_state";
import type { InspectorChange } from "./use_inspector_state";
import type { LinkedArtifact } from "./WorkbenchPage";

interface Props {
  // Kept by the root view, so that it outlives a change of task.
  readonly inspector: InspectorState<LinkedArtifact>;
  readonly onInspectorChange: InspectorChange<LinkedArtifact>;
}

// The workbench of the store's active task, once the workspace is loaded.
export function WorkspaceWorkbench({ inspector, onInspectorChange }: Props) {
  const store = use_workspace_store();
  const { on_run_shown } = use_run_operations();
  const { state } = store;
  if (state === null) return null;
  return (
    <div className="workspace-workbench">
      <ActiveTaskWorkbench snapshot={state} ensureTaskReady={(task_id) => store.ensureTaskReady(task_id)} inspector={inspector} onInspectorChange={onInspectorChange} onRunShown={on_run_shown} />
    </div>
  );
}
