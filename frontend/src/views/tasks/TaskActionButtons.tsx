import { use_language } from "../../i18n/LanguageProvider";
import type { TaskRecord } from "../../state";
import { task_edit_lock } from "../../tasks/acceptance";
import { TASK_VIEW_TEXTS as T } from "./task_texts";
import { Button } from "../ui";

interface Props {
  readonly task: TaskRecord;
  readonly onEdit: () => void;
  readonly onDelete: () => void;
}

// "Edit task" and "Delete task", both locked while the task is busy, the lock's text as tooltip.
export function TaskActionButtons({ task, onEdit, onDelete }: Props) {
  const { pick_text: pick } = use_language();
  const lock = task_edit_lock(task);
  const tooltip = lock === undefined ? undefined : pick(lock);
  return (
    <span className="task-actions">
      <Button size="sm" className="edit-task" disabled={lock !== undefined} title={tooltip} onClick={onEdit}>{pick(T.edit_task)}</Button>
      <Button size="sm" className="delete-task" disabled={lock !== undefined} title={tooltip} onClick={onDelete}>{pick(T.delete_task)}</Button>
    </span>
  );
}
