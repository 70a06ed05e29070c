import { useMemo, useState } from "react";
import { use_language } from "../../i18n/LanguageProvider";
import { BUSINESS_STATUS_LABELS, filter_tasks, goal_chip, is_filtered, listed_tasks, type GoalFilter, type StatusFilter } from "../../navigation";
import { TASK_BUSINESS_STATUSES, type WorkspaceSnapshot } from "../../state";
import { AddIcon, Button, Field, FilterIcon, IconButton, Popover, PopoverContent, PopoverTrigger, Select, TextInput } from "../ui";
import { NAV_TEXTS as T } from "./navigation_texts";
import { TaskEntries } from "./TaskEntries";

interface Props {
  readonly snapshot: WorkspaceSnapshot;
  readonly goalFilter: GoalFilter;
  readonly onGoalFilter: (filter: GoalFilter) => void;
  readonly onOpenTask: (task_id: string) => void;
  readonly onCreateTask: () => void;
  readonly width: number;
}

// The task list beside the workbench: a search, the goal and status filters
// (the goal filter can be set from outside), the entries and a footer count.
export function TaskListPane({ snapshot, goalFilter, onGoalFilter, onOpenTask, onCreateTask, width }: Props) {
  const { pick_text: pick } = use_language();
  const [query, set_query] = useState("");
  const [status, set_status] = useState<StatusFilter>("all");
  const [menu_open, set_menu_open] = useState(false);
  const filters = { query, goal: goalFilter, status };
  const shown = useMemo(() => filter_tasks(snapshot.tasks, { query, goal: goalFilter, status }), [snapshot.tasks, query, goalFilter, status]);
  const all = listed_tasks(snapshot.tasks).length;
  const filtered = is_filtered(filters);
  const chip = goal_chip(goalFilter, snapshot.goals);
  const clear = () => {
    set_query("");
    set_status("all");
    onGoalFilter("all");
  };
  return (
    <section className="task-list-pane" aria-label={pick(T.task_list)} style={{ width }}>
      <header className="task-list-head">
        <h2>{pick(T.tasks)}</h2>
        <IconButton className="task-list-create" label={pick(T.create_task)} icon={<AddIcon size={16} aria-hidden="true" />} onClick={onCreateTask} />
      </header>
      <div className="task-list-tools">
        <TextInput type="search" value={query} placeholder={pick(T.search_tasks)} aria-label={pick(T.search_tasks)}
          onChange={(event) => set_query(event.target.value)} />
        <Popover open={menu_open} onOpenChange={set_menu_open}>
          <PopoverTrigger asChild>
            <IconButton label={pick(T.task_filters)} icon={<FilterIcon size={16} aria-hidden="true" />} data-active={filtered ? "" : undefined} />
          </PopoverTrigger>
          {/* Beside the list, so that the goal chip and the entries stay in sight. */}
          <PopoverContent className="task-filter-menu" side="right" align="start" aria-label={pick(T.task_filters)}>
          <Field label={pick(T.goal)} className="task-filter-goal">
            <Select value={goalFilter} onChange={(event) => onGoalFilter(event.target.value)}>
              <option value="all">{pick(T.all_goals)}</option>
              <option value="independent">{pick(T.independent_tasks)}</option>
              {snapshot.goals.map((goal) => <option key={goal.id} value={goal.id}>{goal.title}</option>)}
              {chip?.kind === "missing" && <option value={goalFilter}>{pick(T.goal_missing)}</option>}
            </Select>
          </Field>
          <Field label={pick(T.status)} className="task-filter-status">
            <Select value={status} onChange={(event) => set_status(event.target.value as StatusFilter)}>
              <option value="all">{pick(T.all_statuses)}</option>
              {TASK_BUSINESS_STATUSES.map((value) => <option key={value} value={value}>{pick(BUSINESS_STATUS_LABELS[value])}</option>)}
            </Select>
          </Field>
          <Button size="sm" onClick={clear}>{pick(T.clear_filters)}</Button>
          </PopoverContent>
        </Popover>
      </div>
      {chip !== null && (
        <p className="goal-chip">
          <span>{chip.kind === "goal" ? chip.title : pick(chip.kind === "independent" ? T.independent_tasks : T.goal_missing)}</span>
          <Button size="sm" variant="ghost" onClick={() => onGoalFilter("all")}>{pick(T.show_all_tasks)}</Button>
        </p>
      )}
      {shown.length === 0 ? (
        <div className="task-list-empty">
          <p>{pick(all > 0 ? T.no_matching_tasks : T.no_tasks_yet)}</p>
          {filtered ? <Button size="sm" onClick={clear}>{pick(T.clear_filters)}</Button> : <p>{pick(T.click_plus)}</p>}
        </div>
      ) : (
        <TaskEntries tasks={shown} goals={snapshot.goals} activeTaskId={snapshot.activeTaskId} onOpenTask={onOpenTask} />
      )}
      <footer className="task-list-footer">
        <span>{`${shown.length} / ${all} ${pick(T.tasks_unit)}`}</span>
        {filtered && <Button size="sm" variant="ghost" onClick={clear}>{pick(T.clear_filters)}</Button>}
      </footer>
    </section>
  );
}
