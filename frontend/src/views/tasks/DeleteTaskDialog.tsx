import { use_language } from "../../i18n/LanguageProvider";
import { listed_tasks } from "../../navigation";
import type { WorkspaceSnapshot } from "../../state";
import { task_delete_blockers } from "../../tasks/acceptance";
import { delete_task } from "../../tasks/delete_task";
import { Button, Dialog, DialogActions } from "../ui";
import { InlineError } from "./InlineError";
import { use_task_ports } from "./task_ports";
import { TASK_VIEW_TEXTS as T } from "./task_texts";
import { use_task_action } from "./use_task_action";

interface Props {
  readonly snapshot: WorkspaceSnapshot;
  readonly taskId: string;
  readonly onClose: () => void;
  // Opens another task (a blocking subtask or dependent).
  readonly onOpenTask: (task_id: string) => void;
}

// What deleting removes and what it keeps, what blocks it, and the button,
// disabled while anything blocks.
export function DeleteTaskDialog({ snapshot, taskId, onClose, onOpenTask }: Props) {
  const { pick_text: pick } = use_language();
  const ports = use_task_ports();
  const action = use_task_action();
  const task = snapshot.tasks.find((candidate) => candidate.id === taskId);
  const { children, dependents, reason } = task_delete_blockers(snapshot, taskId);
  const blocked = reason !== undefined || children.length > 0 || dependents.length > 0;
  const links = (tasks: typeof children) => (
    <ul>
      {tasks.map((each) => (
        <li key={each.id}><Button variant="link" size="sm" className="link-button" onClick={() => onOpenTask(each.id)}>{each.title}</Button></li>
      ))}
    </ul>
  );
  const remove = () => void action.run(async () => {
    const listed = listed_tasks(snapshot.tasks).map((each) => each.id);
    const at = listed.indexOf(taskId);
    await ports.update_with_revert((current) => delete_task(current, taskId));
    onClose();
    ports.show_tasks({ deleted: taskId, after: listed.slice(at + 1), before: listed.slice(0, Math.max(at, 0)).reverse() });
    ports.notice(pick(T.task_deleted));
  });
  return (
    <Dialog title={pick(T.delete_task)} className="delete-task-dialog" alert onClose={onClose}>
      {task !== undefined && (
        <>
          <p className="delete-title">{task.title}</p>
          <p className="delete-counts">
            {[
              `${task.messages.length} ${pick(T.messages_count)}`,
              `${task.runs.length} ${pick(T.runs_count)}`,
              `${(task.results ?? []).length} ${pick(T.results_count)}`,
            ].join(" · ")}
          </p>
        </>
      )}
      <p>{pick(T.delete_body)}</p>
      <p className="delete-note">{pick(T.delete_note)}</p>
      {reason !== undefined && <p className="delete-lock">{pick(reason)}</p>}
      {children.length > 0 && (
        <div className="delete-blockers" data-kind="children">
          <p>{pick(T.delete_subtasks_first)}</p>
          {links(children)}
        </div>
      )}
      {dependents.length > 0 && (
        <div className="delete-blockers" data-kind="dependents">
          <p>{pick(T.edit_dependents)}</p>
          {links(dependents)}
        </div>
      )}
      <InlineError text={action.error} onDismiss={action.dismiss} />
      <DialogActions>
        <Button onClick={onClose}>{pick(T.cancel)}</Button>
        <Button variant="danger" disabled={blocked || action.busy} onClick={remove}>{pick(T.delete_task)}</Button>
      </DialogActions>
    </Dialog>
  );
}
