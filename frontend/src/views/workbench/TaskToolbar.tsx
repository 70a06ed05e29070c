import { memo } from "react";
import type { Goal, TaskMode, TaskRun } from "../../state";
import { use_language } from "../../i18n/LanguageProvider";
import { Button, GoalProgressIcon, IconButton, Select } from "../ui";
import { TASK_VIEW_TEXTS } from "../tasks/task_texts";
import { WORKBENCH_TEXTS as T } from "./workbench_texts";

interface Props {
  readonly goal: Goal | undefined;
  readonly deadline: string | undefined;
  readonly directory: string | undefined;
  readonly mode: TaskMode;
  readonly runs: readonly TaskRun[];
  readonly shownRunId: string | undefined;
  readonly running: boolean;
  readonly past: boolean;
  // Callbacks the workbench keeps for its whole life; whether each exists
  // decides whether its control is enabled.
  readonly onSelectRun: (run_id: string | null) => void;
  readonly onChooseDirectory: (() => void) | undefined;
  readonly onModeChange: ((mode: TaskMode) => void) | undefined;
  readonly onOpenGoal: (focus_progress: boolean) => void;
  readonly onStop: (() => void) | undefined;
}

function date_only(text: string): string {
  const date = new Date(text);
  return Number.isNaN(date.getTime()) ? text : date.toLocaleDateString();
}

// The line under a task's title: goal, deadline, directory, mode and run.
// Drawn from those alone, so that a live event which adds only output to the
// task leaves it alone.
export const TaskToolbar = memo(function TaskToolbar(props: Props) {
  const { goal, deadline, directory, mode, runs, shownRunId, running, past, onSelectRun, onStop } = props;
  const { pick_text: pick } = use_language();
  return (
    <div className="task-toolbar">
      {goal !== undefined && (
        <span className="task-goal">
          <Button variant="link" size="sm" className="link-button" onClick={() => props.onOpenGoal(false)}>{pick(T.goal) + goal.title}</Button>
          <IconButton size="sm" label={pick(T.goal_progress)} title={goal.currentState.summary} icon={<GoalProgressIcon size={14} aria-hidden="true" />}
            onClick={() => props.onOpenGoal(true)} />
        </span>
      )}
      {deadline !== undefined && deadline !== "" && <span>{pick(T.deadline) + date_only(deadline)}</span>}
      {directory !== undefined ? (
        <span className="task-directory" title={directory}>{directory}</span>
      ) : (
        <Button size="sm" className="choose-directory" title={pick(T.choose_directory)} onClick={props.onChooseDirectory}
          disabled={props.onChooseDirectory === undefined}>
          {pick(T.choose_directory)}
        </Button>
      )}
      <span className="mode-switch" role="group" aria-label={pick(TASK_VIEW_TEXTS.execution_mode)}>
        {(["solo", "team"] as const).map((each) => (
          <Button
            key={each}
            size="sm"
            variant="ghost"
            aria-pressed={mode === each}
            disabled={running || past || props.onModeChange === undefined}
            onClick={() => props.onModeChange?.(each)}
          >
            {pick(each === "solo" ? T.single_agent : T.collaboration)}
          </Button>
        ))}
      </span>
      {runs.length > 0 && (
        <Select
          className="run-selector"
          aria-label={pick(T.run_number).trim()}
          value={shownRunId}
          onChange={(event) => {
            const id = event.target.value;
            onSelectRun(id === runs.at(-1)?.id ? null : id);
          }}
        >
          {runs.map((each, index) => (
            <option key={each.id} value={each.id}>
              {pick(T.run_number) + String(index + 1) + (index === runs.length - 1 ? pick(T.latest) : "")}
            </option>
          ))}
        </Select>
      )}
      {running && (
        <Button size="sm" variant="danger" onClick={onStop} disabled={onStop === undefined}>{pick(T.stop_run)}</Button>
      )}
    </div>
  );
});
