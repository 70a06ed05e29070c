import { assign, type TaskRecord, type WorkspaceSnapshot } from "../../state";
import { task_gone } from "../../tasks/messages";

// A store transform that changes one task; the very snapshot when the task comes back unchanged.
export function task_transform(task_id: string, change: (task: TaskRecord) => TaskRecord) {
  return (snapshot: WorkspaceSnapshot): WorkspaceSnapshot => {
    const at = snapshot.tasks.findIndex((task) => task.id === task_id);
    if (at < 0) task_gone();
    const changed = change(snapshot.tasks[at]);
    if (changed === snapshot.tasks[at]) return snapshot;
    return assign(snapshot, { tasks: snapshot.tasks.map((task, index) => (index === at ? changed : task)) });
  };
}
