import { useMemo, type ReactNode } from "react";
import { goal_dashboard, criteria_progress, task_last_activity, type GoalDashboard } from "../../goals";
import { use_language } from "../../i18n/LanguageProvider";
import { TASK_ORIGIN } from "../../navigation";
import type { Goal, WorkspaceSnapshot } from "../../state";
import { GOAL_STATUS_LABELS } from "../goals/goal_texts";
import { GoalProgressWidget } from "../goals/GoalProgressWidget";
import { relative_time } from "../goals/relative_time";
import { executor_label, task_executor, task_row_status, TASK_ROW_STATUS_LABELS } from "../goals/task_rows";
import { AddIcon, ArrowRightIcon, Badge, Button, Card, EmptyState, type BadgeTone } from "../ui";
import { ACTIVE_GOAL_CARDS, goals_with_criteria, most_relevant_task } from "./dashboard_figures";
import { DASHBOARD_TEXTS as T } from "./dashboard_texts";
import "./dashboard.css";

interface Props {
  readonly snapshot: WorkspaceSnapshot;
  // The dashboard's clock (tests pass their own).
  readonly now?: number;
  // A goal's overview with its progress in view.
  readonly onOpenGoal: (goal_id: string) => void;
  readonly onOpenGoals: () => void;
  readonly onOpenTasks: () => void;
  readonly onOpenTask: (task_id: string) => void;
  readonly onCreateGoal: () => void;
  readonly onNewTask: () => void;
}

const ROW_TONE = { running: "accent", failed: "danger", accepted: "success", review: "warning", blocked: "danger" } as const satisfies Partial<Record<string, BadgeTone>>;

function Meter({ value }: { value: number | null }) {
  return (
    <div className="dashboard-meter" role="presentation">
      <span style={{ width: `${value ?? 0}%` }} />
    </div>
  );
}

function Metric({ label, figure, children }: { label: string; figure: ReactNode; children: ReactNode }) {
  return (
    <Card as="section" className="dashboard-metric">
      <h2>{label}</h2>
      <p className="dashboard-figure">{figure}</p>
      {children}
    </Card>
  );
}

// The workspace at a glance: three figures, the active goals with their
// progress, and the tasks that ran last.
export function DashboardPage({ snapshot, now, onOpenGoal, onOpenGoals, onOpenTasks, onOpenTask, onCreateGoal, onNewTask }: Props) {
  const { pick_text: pick, language } = use_language();
  const clock = now ?? Date.now();
  const figures = useMemo(() => goal_dashboard(snapshot, clock), [snapshot, clock]);
  const today = new Intl.DateTimeFormat(language === "zh" ? "zh-CN" : "en-US", { month: "long", day: "numeric", weekday: "short" }).format(clock);
  return (
    <div className="dashboard-page">
      <header className="dashboard-head">
        <div>
          <p className="eyebrow">{pick(T.overview)}</p>
          <h1 tabIndex={-1}>{pick(T.dashboard)}</h1>
          <p className="dashboard-intro">{pick(T.intro)}</p>
        </div>
        <time className="dashboard-today">{today}</time>
      </header>
      <Metrics figures={figures} goals={snapshot.goals.length} achieved={snapshot.goals.filter((goal) => goal.status === "achieved").length} />
      <section className="dashboard-section" aria-labelledby="dashboard-active-goals">
        <header className="dashboard-section-head">
          <h2 id="dashboard-active-goals">{pick(T.active_goals)}</h2>
          <Button size="sm" variant="ghost" aria-label={pick(T.view_all_goals)} onClick={onOpenGoals}>{pick(T.view_all)}<ArrowRightIcon size={14} aria-hidden="true" /></Button>
        </header>
        {figures.activeGoals.length === 0 ? (
          <EmptyState title={pick(T.no_active_goals)}>
            <p>{pick(T.no_active_goals_line)}</p>
            <Button variant="primary" onClick={onCreateGoal}><AddIcon size={14} aria-hidden="true" />{pick(T.create_goal)}</Button>
          </EmptyState>
        ) : (
          <ul className="dashboard-goals">
            {figures.activeGoals.slice(0, ACTIVE_GOAL_CARDS).map((goal) => (
              <GoalCard key={goal.id} goal={goal} snapshot={snapshot} now={clock} onOpenGoal={onOpenGoal} onOpenTask={onOpenTask} />
            ))}
          </ul>
        )}
      </section>
      <section className="dashboard-section" aria-labelledby="dashboard-recent-tasks">
        <header className="dashboard-section-head">
          <h2 id="dashboard-recent-tasks">{pick(T.recent_tasks)}</h2>
          <Button size="sm" variant="ghost" aria-label={pick(T.view_all_tasks)} onClick={onOpenTasks}>{pick(T.view_all)}<ArrowRightIcon size={14} aria-hidden="true" /></Button>
        </header>
        {figures.recentTasks.length === 0 ? (
          <EmptyState title={pick(T.no_tasks)}>
            <p>{pick(T.demo_excluded)}</p>
            <Button variant="primary" onClick={onNewTask}><AddIcon size={14} aria-hidden="true" />{pick(T.new_task)}</Button>
          </EmptyState>
        ) : (
          <Card className="dashboard-table-card">
            <table className="dashboard-table">
              <thead>
                <tr>
                  <th scope="col">{pick(T.task)}</th>
                  <th scope="col">{pick(T.goal)}</th>
                  <th scope="col">{pick(T.executor)}</th>
                  <th scope="col">{pick(T.status)}</th>
                  <th scope="col">{pick(T.last_activity)}</th>
                </tr>
              </thead>
              <tbody>
                {figures.recentTasks.map((task) => {
                  const status = task_row_status(task);
                  const goal = snapshot.goals.find((candidate) => candidate.id === task.goalId);
                  return (
                    <tr key={task.id} data-task-id={task.id}>
                      <td><Button size="sm" variant="ghost" className="dashboard-task-link" onClick={() => onOpenTask(task.id)}>{task.title}</Button></td>
                      <td className="dashboard-muted">{goal?.title ?? pick(TASK_ORIGIN.independent)}</td>
                      <td>{executor_label(task_executor(task, snapshot.settings.runtimes), pick)}</td>
                      <td><Badge tone={status in ROW_TONE ? ROW_TONE[status as keyof typeof ROW_TONE] : "neutral"}>{pick(TASK_ROW_STATUS_LABELS[status])}</Badge></td>
                      <td className="dashboard-muted">{relative_time(task_last_activity(task) || undefined, clock, language)}</td>
                    </tr>
                  );
                })}
              </tbody>
            </table>
          </Card>
        )}
      </section>
    </div>
  );
}

function Metrics({ figures, goals, achieved }: { figures: GoalDashboard; goals: number; achieved: number }) {
  const { pick_text: pick } = use_language();
  return (
    <div className="dashboard-metrics">
      <Metric label={pick(T.active_goals)} figure={figures.activeGoals.length}>
        {figures.averageCriteriaVerification === null ? (
          <>
            <p className="dashboard-no-share">—</p>
            <p className="dashboard-muted">{pick(T.define_criteria)}</p>
          </>
        ) : (
          <>
            <Meter value={figures.averageCriteriaVerification} />
            <p className="dashboard-muted">{pick(T.average_verification)}</p>
            <p className="dashboard-muted">{`${figures.averageCriteriaVerification}% · ${goals_with_criteria(figures)} ${pick(T.goals_with_criteria)}`}</p>
          </>
        )}
      </Metric>
      <Metric label={pick(T.achieved_goals)} figure={<>{achieved}<span className="dashboard-figure-of">/{goals} {pick(T.total_goals)}</span></>}>
        {figures.completionRate === null ? <p className="dashboard-muted">{pick(T.create_goal_for_rate)}</p> : (
          <>
            <Badge tone="success" className="dashboard-rate">{figures.completionRate}%</Badge>
            <Meter value={figures.completionRate} />
            <p className="dashboard-muted">{`${pick(T.completion_rate)} ${figures.completionRate}% · ${figures.activeGoals.length} ${pick(T.still_active)}`}</p>
          </>
        )}
      </Metric>
      <Metric label={pick(T.week_tasks)} figure={<>{figures.weekDone}<span className="dashboard-figure-of">/{figures.weekTasks}</span></>}>
        {figures.weeklyCompletionRate === null ? <p className="dashboard-muted">{pick(T.no_week_activity)}</p> : (
          <>
            <Meter value={figures.weeklyCompletionRate} />
            <p className="dashboard-muted">
              {`${figures.weeklyCompletionRate}% ${pick(T.done)} · ${pick(T.done_today)} ${figures.doneToday} · ${pick(T.not_started)} ${figures.notStarted}`}
            </p>
          </>
        )}
      </Metric>
    </div>
  );
}

function GoalCard({ goal, snapshot, now, onOpenGoal, onOpenTask }: {
  goal: Goal; snapshot: WorkspaceSnapshot; now: number; onOpenGoal: (goal_id: string) => void; onOpenTask: (task_id: string) => void;
}) {
  const { pick_text: pick, language } = use_language();
  const share = criteria_progress(goal).percentage;
  const relevant = most_relevant_task(goal, snapshot.tasks);
  return (
    <Card as="li" className="dashboard-goal" data-goal-id={goal.id}>
      <header className="dashboard-goal-head">
        <Button variant="ghost" className="dashboard-goal-title" onClick={() => onOpenGoal(goal.id)}>{goal.title}</Button>
        <span className="dashboard-goal-share">{share === null ? "—" : `${share}%`}</span>
      </header>
      <p className="dashboard-goal-line">
        <Badge tone="accent">{pick(GOAL_STATUS_LABELS[goal.status])}</Badge>
        <span className="dashboard-muted">{pick(T.updated)}{relative_time(goal.updatedAt, now, language)}</span>
      </p>
      <GoalProgressWidget goal={goal} tasks={snapshot.tasks} onOpenTasks={() => onOpenGoal(goal.id)} onOpenCriterion={() => onOpenGoal(goal.id)} />
      {relevant !== undefined && (
        <Button size="sm" variant="ghost" className="dashboard-goal-task" onClick={() => onOpenTask(relevant.id)}>
          <span>{relevant.title}</span>
          <Badge>{pick(TASK_ROW_STATUS_LABELS[task_row_status(relevant)])}</Badge>
        </Button>
      )}
    </Card>
  );
}
