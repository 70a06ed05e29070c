import { use_language } from "../../i18n/LanguageProvider";
import type { TaskRecord, WorkspaceSnapshot } from "../../state";
import { ArrowRightIcon, Badge, Button } from "../ui";
import { GOAL_VIEW_TEXTS as T } from "./goal_texts";
import { executor_label, task_executor, task_row_status, TASK_ROW_STATUS_LABELS } from "./task_rows";

interface Props {
  readonly snapshot: WorkspaceSnapshot;
  readonly tasks: readonly TaskRecord[];
  readonly onOpenTask: (task_id: string) => void;
}

// A goal's tasks: each with its executor, members, acceptance and status.
export function LinkedTaskList({ snapshot, tasks, onOpenTask }: Props) {
  const { pick_text: pick } = use_language();
  if (tasks.length === 0) return <p className="goal-empty-line">{pick(T.no_linked_tasks_yet)}</p>;
  return (
    <ul className="goal-task-list">
      {tasks.map((task) => {
        const status = task_row_status(task);
        const members = task.members.map((member) => member.name).join(", ");
        return (
          <li key={task.id} data-task-id={task.id}>
            <div className="goal-task-text">
              <span className="goal-task-title">{task.title}</span>
              <span className="goal-criterion-detail">
                {executor_label(task_executor(task, snapshot.settings.runtimes), pick)}
                {members !== "" && task.executor !== "human" ? ` · ${members}` : ""}
              </span>
              <span className="goal-criterion-detail">{task.acceptance?.trim() ? task.acceptance : pick(T.acceptance_not_set)}</span>
            </div>
            <Badge tone={status === "running" ? "accent" : status === "failed" ? "danger" : status === "accepted" ? "success" : "neutral"}>
              {pick(TASK_ROW_STATUS_LABELS[status])}
            </Badge>
            <Button size="sm" variant="ghost" onClick={() => onOpenTask(task.id)}>
              {pick(T.open_task)}
              <ArrowRightIcon size={14} aria-hidden="true" />
            </Button>
          </li>
        );
      })}
    </ul>
  );
}
