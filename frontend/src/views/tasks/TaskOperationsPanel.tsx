import { useState, type ReactNode } from "react";
import { use_language } from "../../i18n/LanguageProvider";
import { TASK_BUSINESS_STATUSES, type TaskBusinessStatus, type TaskRecord, type WorkspaceSnapshot } from "../../state";
import { task_edit_lock } from "../../tasks/acceptance";
import { set_task_status } from "../../tasks/results";
import { InlineError } from "./InlineError";
import { ResultsTab } from "./ResultsTab";
import { task_transform } from "./task_transform";
import { use_task_ports } from "./task_ports";
import { Button, Field, Select, Tab, TabList, TabPanel, Tabs } from "../ui";
import { STATUS_LABELS, TASK_VIEW_TEXTS as T } from "./task_texts";
import { use_task_action, type TaskAction } from "./use_task_action";

type PanelTab = "task" | "plan" | "results";

interface Props {
  readonly snapshot: WorkspaceSnapshot;
  readonly task: TaskRecord;
  // Opens the new-task dialog with this task as parent.
  readonly onNewSubtask: (parent_task_id: string) => void;
  readonly onOpenTask: (task_id: string) => void;
  readonly onEdit: () => void;
  // The plan tab's content; it shares the panel's action.
  readonly renderPlan: (action: TaskAction) => ReactNode;
}

export function StatusBadge({ status }: { status: TaskBusinessStatus | undefined }) {
  const { pick_text: pick } = use_language();
  const shown = status ?? "todo";
  return <span className="business-status" data-status={shown}>{pick(STATUS_LABELS[shown])}</span>;
}

// Under the workbench of a real task: its context, its subtasks and
// dependencies, its plan and its results. One action runs at a time; its
// error stays until dismissed.
export function TaskOperationsPanel({ snapshot, task, onNewSubtask, onOpenTask, onEdit, renderPlan }: Props) {
  const { pick_text: pick } = use_language();
  const ports = use_task_ports();
  const action = use_task_action();
  const [tab, set_tab] = useState<PanelTab>("task");
  const goal = snapshot.goals.find((candidate) => candidate.id === task.goalId);
  const lock = task_edit_lock(task);
  const subtasks = snapshot.tasks.filter((candidate) => candidate.parentTaskId === task.id);
  const dependency_titles = (task.dependencies ?? []).map((id) => snapshot.tasks.find((candidate) => candidate.id === id)?.title ?? id);
  const results = task.results ?? [];

  const tabs: readonly [PanelTab, string][] = [
    ["task", pick(T.tab_task)],
    ["plan", pick(T.tab_plan)],
    ["results", `${pick(T.tab_results)} ${results.length}`],
  ];
  return (
    <section className="task-operations">
      <div className="context-strip">
        <span className="context-goal">{goal?.title ?? pick(T.independent_task)}</span>
        <StatusBadge status={task.businessStatus} />
        <Button size="sm" className="edit-task" disabled={lock !== undefined} title={lock === undefined ? undefined : pick(lock)} onClick={onEdit}>
          {pick(T.edit_task)}
        </Button>
      </div>
      <Tabs value={tab} onValueChange={(id) => set_tab(id as PanelTab)}>
      <TabList className="operations-tabs" aria-label={pick(T.tab_task)}>
        {tabs.map(([id, label]) => <Tab key={id} value={id}>{label}</Tab>)}
      </TabList>
      <InlineError text={action.error} onDismiss={action.dismiss} />
      <TabPanel value="task" className="operations-body">
          <dl>
            <dt>{pick(T.delivery)}</dt>
            {/* A task without one says so, not a label with nothing beside it. */}
            {(task.delivery ?? "").trim() !== "" ? <dd>{task.delivery}</dd> : <dd className="task-value-unset">—</dd>}
            <dt>{pick(T.acceptance)}</dt>
            <dd>{(task.acceptance ?? "").trim() !== "" ? task.acceptance : pick(T.acceptance_unset)}</dd>
          </dl>
          <Field label={pick(T.status)} className="status-select">
            <Select
              value={task.businessStatus ?? "todo"}
              disabled={action.busy}
              onChange={(event) => {
                const status = event.target.value as TaskBusinessStatus;
                void action.run(() => ports.update_with_revert(task_transform(task.id, (each) => set_task_status(each, status))));
              }}
            >
              {TASK_BUSINESS_STATUSES.map((status) => <option key={status} value={status}>{pick(STATUS_LABELS[status])}</option>)}
            </Select>
          </Field>
          <Button size="sm" className="new-subtask" onClick={() => onNewSubtask(task.id)}>{pick(T.subtask)}</Button>
          <p className="dependency-line">
            {pick(T.dependencies) + pick(T.colon) + dependency_titles.join("、")}
            <small>{pick(T.dependency_note)}</small>
          </p>
          {subtasks.length > 0 && (
            <ul className="subtask-list" aria-label={pick(T.subtasks)}>
              {subtasks.map((subtask) => (
                <li key={subtask.id}>
                  <Button variant="link" size="sm" className="link-button" onClick={() => onOpenTask(subtask.id)}>{subtask.title}</Button>
                  <StatusBadge status={subtask.businessStatus} />
                </li>
              ))}
            </ul>
          )}
      </TabPanel>
      <TabPanel value="plan" className="operations-body">{renderPlan(action)}</TabPanel>
      <TabPanel value="results" className="operations-body">
        <ResultsTab task={task} goal={goal} action={action} />
      </TabPanel>
      </Tabs>
    </section>
  );
}
