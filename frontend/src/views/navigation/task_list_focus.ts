import type { DeletedPlace } from "../tasks/task_ports";
import { can_take_focus } from "../ui";

// Where a person goes on in the task list once a task is deleted: the entry
// that took its place (the next one shown, else the previous one), else, with
// no entry left, the list's search when a filter hides the remaining tasks and
// its "+" when none remains. Null while a dialog stands or the list is not
// yet drawn without the deleted task.
export function task_list_landing({ deleted, after, before }: DeletedPlace): HTMLElement | null {
  if (document.querySelector('[role="dialog"], [role="alertdialog"]') !== null) return null;
  const pane = document.querySelector(".task-list-pane");
  if (pane === null) return null;
  const drawn = new Map([...pane.querySelectorAll<HTMLElement>(".task-entry[data-task-id]")].map((entry) => [entry.dataset.taskId, entry]));
  if (drawn.has(deleted)) return null;
  const neighbour = [...after, ...before].find((id) => drawn.has(id));
  if (neighbour !== undefined) return drawn.get(neighbour) ?? null;
  const search = pane.querySelector<HTMLElement>('.task-list-tools input[type="search"]');
  const remaining = after.length > 0 || before.length > 0;
  return remaining && search !== null && can_take_focus(search) ? search : pane.querySelector<HTMLElement>(".task-list-create");
}
