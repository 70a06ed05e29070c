import { use_language } from "../../i18n/LanguageProvider";
import { goal_progress, type TaskProgressStatus } from "../../goals";
import type { Goal, TaskRecord } from "../../state";
import { Button } from "../ui";
import { CRITERION_PROGRESS_LABELS, GOAL_VIEW_TEXTS as T, TASK_PROGRESS_LABELS } from "./goal_texts";

const TASK_ORDER: readonly TaskProgressStatus[] = ["done", "active", "blocked", "review", "pending"];

interface Props {
  readonly goal: Goal;
  readonly tasks: readonly TaskRecord[];
  readonly onOpenTasks: () => void;
  readonly onOpenCriterion: (criterion_id: string) => void;
}

// How far a goal has come: its tasks by progress status, each segment as wide
// as its count, and one numbered segment per success criterion.
export function GoalProgressWidget({ goal, tasks, onOpenTasks, onOpenCriterion }: Props) {
  const { pick_text: pick } = use_language();
  const progress = goal_progress(goal, tasks);
  const task_part = progress.tasks;
  const criteria = progress.criteria;
  return (
    <div className="goal-progress">
      <section className="goal-progress-part" data-part="tasks">
        <header>
          <Button variant="ghost" size="sm" className="goal-progress-heading" onClick={onOpenTasks}>{pick(T.tasks_completed)}</Button>
          <span className="goal-progress-figure">{task_part.total === 0 ? "—" : `${task_part.counts.done}/${task_part.total}`}</span>
        </header>
        {task_part.total === 0 ? (
          <p className="goal-progress-empty">{pick(T.no_linked_tasks)}</p>
        ) : (
          <div className="goal-progress-bar">
            {TASK_ORDER.filter((status) => task_part.counts[status] > 0).map((status) => (
              <Button key={status} variant="ghost" className="goal-progress-segment" data-status={status}
                style={{ flexGrow: task_part.counts[status] }} onClick={onOpenTasks}
                title={`${pick(TASK_PROGRESS_LABELS[status])} ${task_part.counts[status]}`}
                aria-label={`${pick(TASK_PROGRESS_LABELS[status])} ${task_part.counts[status]}`}>
                <span className="goal-progress-segment-label">{`${pick(TASK_PROGRESS_LABELS[status])} ${task_part.counts[status]}`}</span>
              </Button>
            ))}
          </div>
        )}
        <p className="goal-progress-note">{pick(T.completion_note)}</p>
      </section>
      <section className="goal-progress-part" data-part="criteria">
        <header>
          <span className="goal-progress-heading">{pick(T.goal_verification)}</span>
          <span className="goal-progress-figure">{criteria.total === 0 ? "—" : `${criteria.counts.satisfied}/${criteria.total}`}</span>
        </header>
        {criteria.total === 0 ? (
          <p className="goal-progress-empty">{pick(T.no_criteria)}</p>
        ) : (
          <div className="goal-progress-bar">
            {criteria.items.map(({ item, status }, index) => (
              <Button key={item.id} variant="ghost" className="goal-progress-segment" data-status={status}
                onClick={() => onOpenCriterion(item.id)} title={`${index + 1}. ${item.text} · ${pick(CRITERION_PROGRESS_LABELS[status])}`}
                aria-label={`${index + 1}. ${pick(CRITERION_PROGRESS_LABELS[status])}`}>
                {index + 1}
              </Button>
            ))}
          </div>
        )}
        <p className="goal-progress-note">{pick(criteria.total === 0 ? T.define_verification : T.unverified_note)}</p>
      </section>
    </div>
  );
}
