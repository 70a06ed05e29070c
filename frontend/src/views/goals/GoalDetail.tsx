import { useEffect, useRef } from "react";
import { tasks_by_goal } from "../../goals";
import { use_language } from "../../i18n/LanguageProvider";
import type { GoalTab, GoalViewRequest } from "../../navigation";
import { AssistantProposals, ClarifiedBanner, GoalAssistantTab, use_assistant_marks } from "../assistant/GoalAssistantTab";
import { AddIcon, Badge, Button, EditIcon, ReplyIcon, Tab, TabList, TabPanel, Tabs, type BadgeTone } from "../ui";
import { GoalHistory } from "./GoalHistory";
import { GoalOverview, type GoalSectionProps } from "./GoalOverview";
import { GoalReviews } from "./GoalReviews";
import { GOAL_STATUS_LABELS, GOAL_VIEW_TEXTS as T } from "./goal_texts";
import { LinkedTaskList } from "./LinkedTaskList";

// The tabs this page draws; a request for another tab shows the overview.
export const SHOWN_TABS: readonly GoalTab[] = ["overview", "tasks", "assistant", "history", "reviews"];

export function shown_tab(tab: GoalTab | undefined): GoalTab {
  return tab !== undefined && SHOWN_TABS.includes(tab) ? tab : "overview";
}

const STATUS_TONE = {
  clarifying: "warning", active: "accent", paused: "neutral", achieved: "success", maintenance: "accent", ended: "neutral",
} as const satisfies Record<string, BadgeTone>;

interface Props extends GoalSectionProps {
  readonly tab: GoalTab;
  readonly request: GoalViewRequest | null;
  readonly onTab: (tab: GoalTab) => void;
  readonly onCreateTask: (goal_id: string, title?: string) => void;
  // The task list filtered to this goal.
  readonly onViewTasks: (goal_id: string) => void;
  readonly onOpenAgents: () => void;
  // The settings page at a runtime.
  readonly onOpenRuntime: (runtime_id: string) => void;
}

// A selected goal: its header with the actions, and its tabs.
export function GoalDetail(props: Props) {
  const { goal, snapshot, tab, request, onTab, onDialog, onCreateTask, onViewTasks, onOpenTask } = props;
  const { pick_text: pick } = use_language();
  const progress = useRef<HTMLDivElement>(null);
  const tasks = tasks_by_goal(snapshot.tasks).get(goal.id) ?? [];
  const shown = shown_tab(tab);
  const marks = use_assistant_marks();
  // A request from outside may ask for the progress widget in view.
  const focused = useRef(0);
  useEffect(() => {
    if (request === null || !request.focusProgress || request.goalId !== goal.id || focused.current === request.serial) return;
    focused.current = request.serial;
    const anchor = progress.current;
    // Not every engine draws (the test page has no layout).
    if (anchor !== null && typeof anchor.scrollIntoView === "function") anchor.scrollIntoView({ block: "nearest" });
    anchor?.focus({ preventScroll: true });
  }, [request, goal.id, shown]);
  return (
    <div className="goal-detail" data-goal-id={goal.id} data-tab={shown}>
      <header className="goal-header">
        <div className="goal-header-text">
          <h2 tabIndex={-1}>{goal.title}</h2>
          <p className="goal-header-line">
            <Badge tone={STATUS_TONE[goal.status]}>{pick(GOAL_STATUS_LABELS[goal.status])}</Badge>
            {goal.deadline !== "" && <span>{pick(T.target_date)} {goal.deadline}</span>}
            <span>v{goal.version}</span>
          </p>
        </div>
        <div className="goal-header-actions">
          <Button onClick={() => onTab("assistant")}>
            <ReplyIcon size={14} aria-hidden="true" />
            {pick(T.goal_assistant)}
          </Button>
          <Button onClick={() => onDialog({ kind: "context", goalId: goal.id, baseStateVersion: goal.currentState.version })}>
            <EditIcon size={14} aria-hidden="true" />
            {pick(T.update_context)}
          </Button>
          <Button variant="primary" onClick={() => onCreateTask(goal.id)}>
            <AddIcon size={14} aria-hidden="true" />
            {pick(T.create_task)}
          </Button>
        </div>
      </header>
      <Tabs value={shown} onValueChange={(value) => onTab(value as GoalTab)} className="goal-tabs">
        <TabList aria-label={goal.title}>
          <Tab value="overview">{pick(T.overview)}</Tab>
          <Tab value="tasks">{pick(T.tasks)} <Badge>{tasks.length}</Badge></Tab>
          <Tab value="assistant">{pick(T.goal_assistant)}</Tab>
          <Tab value="history">{pick(T.progress_history)}</Tab>
          <Tab value="reviews">{pick(T.reviews)} <Badge>{goal.reviews.length}</Badge></Tab>
        </TabList>
        <TabPanel value="overview">
          <GoalOverview {...props} progressRef={progress} onShowTasks={() => onTab("tasks")} />
        </TabPanel>
        <TabPanel value="tasks">
          <section className="goal-section goal-tasks-tab">
            <header className="goal-section-head">
              <h3>{pick(T.linked_tasks)}</h3>
              <span className="goal-header-actions">
                {tasks.length > 0 && <Button size="sm" variant="ghost" onClick={() => onViewTasks(goal.id)}>{pick(T.view_all)}</Button>}
                <Button size="sm" onClick={() => onCreateTask(goal.id)}>
                  <AddIcon size={14} aria-hidden="true" />
                  {pick(T.create_task)}
                </Button>
              </span>
            </header>
            <LinkedTaskList snapshot={snapshot} tasks={tasks} onOpenTask={onOpenTask} />
          </section>
          {goal.assistant !== undefined && (
            <>
              <ClarifiedBanner marks={marks} goal_id={goal.id} />
              <AssistantProposals snapshot={snapshot} goal={goal} desktop={props.desktop} marks={marks} onNotice={props.onNotice}
                onCreateTask={onCreateTask} onOpenTask={onOpenTask} />
            </>
          )}
        </TabPanel>
        <TabPanel value="assistant">
          <GoalAssistantTab key={goal.id} snapshot={snapshot} goal={goal} desktop={props.desktop} marks={marks} onNotice={props.onNotice}
            onCreateTask={onCreateTask} onOpenTask={onOpenTask} onTab={onTab} onOpenRuntime={props.onOpenRuntime} />
        </TabPanel>
        <TabPanel value="history"><GoalHistory goal={goal} /></TabPanel>
        <TabPanel value="reviews"><GoalReviews goal={goal} onDialog={onDialog} onCreateTask={onCreateTask} /></TabPanel>
      </Tabs>
    </div>
  );
}
