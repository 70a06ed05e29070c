import { with_task, type TaskRecord, type WorkspaceSnapshot } from "../../state";
import { task_gone } from "../../tasks/messages";

// A store transform that changes one task; the very snapshot when the task comes back unchanged.
export function task_transform(task_id: string, change: (task: TaskRecord) => TaskRecord) {
  return (snapshot: WorkspaceSnapshot): WorkspaceSnapshot => {
    if (!snapshot.tasks.some((task) => task.id === task_id)) task_gone();
    return with_task(snapshot, task_id, change);
  };
}
