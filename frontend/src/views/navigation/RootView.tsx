import { lazy, memo, Suspense, useCallback, type ComponentProps, type ReactNode } from "react";
import { useLanguage } from "../../i18n/LanguageProvider";
import { defer_setup, type PaletteAction, type Page } from "../../navigation";
import { assign, type WorkspaceSnapshot } from "../../state";
import { update_taking_back } from "../../tasks/update_with_revert";
import { is_native_shell } from "../../shell/native_bridge";
import { create_goal_from_idea } from "../goals/goal_change";
import { GoalsPage } from "../goals/GoalsPage";
import { DashboardPage } from "../dashboard/DashboardPage";
import { CommandPalette } from "./CommandPalette";
import { useLiveWorkspace } from "./live_workspace";
import { NAV_TEXTS as T, PAGE_HEADINGS } from "./navigation_texts";
import { PaneResizer } from "./PaneResizer";
import { RunningPage } from "./RunningPage";
import { SetupPlaceholder } from "./SetupPlaceholder";
import { Sidebar } from "./Sidebar";
import { TaskListPane } from "./TaskListPane";
import { usePaneWidths } from "./use_pane_widths";
import type { Navigation } from "./use_navigation";
import "./navigation.css";

// The agents page is a chunk of its own, fetched when first shown.
const AgentsPage = lazy(() => import("../agents/AgentsPage").then((module) => ({ default: module.AgentsPage })));

interface Props {
  readonly snapshot: WorkspaceSnapshot | null;
  readonly navigation: Navigation;
  readonly update: (transform: (snapshot: WorkspaceSnapshot) => WorkspaceSnapshot) => Promise<void>;
  // The active task's workbench, and the workspace's loading and error strip.
  readonly workbench: ReactNode;
  readonly status: ReactNode;
  readonly storage: ReactNode;
  readonly onStopRun: (task_id: string, run_id: string) => void;
  readonly onExportTask: () => void;
  readonly onNotice: (text: string) => void;
  // Starts the goal assistant on a first idea (the new goal's id); without
  // it the idea becomes a goal alone.
  readonly onStartExploration?: (text: string) => Promise<string>;
}

// The running page shows each member's latest output, so it reads the
// workspace as it is now.
function LiveRunningPage(props: ComponentProps<typeof RunningPage>) {
  return <RunningPage {...props} snapshot={useLiveWorkspace(props.snapshot)} />;
}

// The window below the title bar: the sidebar, the page it chose and the
// command palette above them. Drawn again when what it is given changes: in
// the application that is the workspace's outline, not every live event.
export const RootView = memo(function RootView({ snapshot, navigation, update, workbench, status, storage, onStopRun, onExportTask, onNotice, onStartExploration }: Props) {
  const { pick_text: pick, failure_message } = useLanguage();
  const [widths, resize] = usePaneWidths();
  const { page, open_page, set_palette_open, request_new_task, start_exploring, request_goal, request_run, leave_for_task } = navigation;

  const open_task = useCallback((task_id: string) => {
    void update((current) => current.activeTaskId === task_id ? current : assign(current, { activeTaskId: task_id })).catch(() => undefined);
    leave_for_task();
    open_page("workbench");
  }, [update, open_page, leave_for_task]);
  // The task at that run, and with a member that member's trace.
  const open_run = useCallback((task_id: string, run_id: string, member_id?: string) => {
    void update((current) => current.activeTaskId === task_id ? current : assign(current, { activeTaskId: task_id })).catch(() => undefined);
    request_run({ taskId: task_id, runId: run_id, ...(member_id === undefined ? {} : { memberId: member_id }) });
  }, [update, request_run]);
  const open_goal_assistant = useCallback(() => {
    const goal = snapshot?.activeGoalId ?? snapshot?.goals[0]?.id;
    if (goal === undefined) start_exploring();
    else request_goal(goal, "assistant");
  }, [snapshot?.activeGoalId, snapshot?.goals, start_exploring, request_goal]);
  const on_action = (action: PaletteAction) => {
    if (action === "new_task") {
      if (page === "settings") onNotice(pick(T.settings_unsaved));
      else request_new_task();
    } else if (action === "open_settings") {
      if (page !== "settings") open_page("settings");
    } else onExportTask();
  };

  // Leaving the setup page for later: a first run stores its deferral before
  // the goals page opens; a failed save takes the deferral back.
  const set_up_later = () => {
    if (snapshot?.onboarding !== undefined) {
      open_page("goals");
      return Promise.resolve();
    }
    const take_back = (current: WorkspaceSnapshot, before: WorkspaceSnapshot, after: WorkspaceSnapshot) =>
      current.onboarding === after.onboarding ? assign(current, { onboarding: before.onboarding }) : current;
    const report = (error: unknown) => onNotice(failure_message(error));
    return update_taking_back(update, (current) => defer_setup(current, new Date()), take_back, report)
      .then(() => open_page("goals"), report);
  };

  const start_exploration = useCallback((text: string) => onStartExploration?.(text) ?? create_goal_from_idea(update, text), [onStartExploration, update]);
  // A task of the goal, titled after the next action it comes from.
  const create_goal_task = useCallback((goal_id: string, title?: string) =>
    request_new_task({ kind: "goal", goalId: goal_id, ...(title !== undefined ? { title } : {}) }), [request_new_task]);
  const view_goal_tasks = useCallback((goal_id: string) => {
    navigation.set_goal_filter(goal_id);
    open_page("tasks");
  }, [navigation, open_page]);

  let content: ReactNode;
  if (navigation.setup_shown) content = <SetupPlaceholder firstRun={snapshot?.onboarding === undefined} onLater={set_up_later} />;
  else if (snapshot === null || page === "workbench") content = workbench;
  else if (page === "running") content = <LiveRunningPage snapshot={snapshot} onOpenRun={open_run} onStopRun={onStopRun} />;
  else if (page === "tasks") {
    content = (
      <div className="tasks-page">
        <TaskListPane snapshot={snapshot} goalFilter={navigation.goal_filter} onGoalFilter={navigation.set_goal_filter}
          onOpenTask={open_task} onCreateTask={() => request_new_task()} width={widths.task_list} />
        <PaneResizer pane="task_list" width={widths.task_list} label={pick(T.task_list)} onResize={resize} />
        <div className="tasks-page-workbench">{workbench}</div>
      </div>
    );
  } else if (page === "dashboard") {
    content = (
      <DashboardPage snapshot={snapshot} onOpenGoal={(goal_id) => request_goal(goal_id, "overview", true)} onOpenGoals={() => open_page("goals")}
        onOpenTasks={() => open_page("tasks")} onOpenTask={open_task} onCreateGoal={start_exploring} onNewTask={() => request_new_task()} />
    );
  } else if (page === "goals") {
    content = (
      <GoalsPage snapshot={snapshot} update={update} desktop={is_native_shell} listWidth={widths.goal_list} onResize={resize}
        view={navigation.goal_view} request={navigation.goal_request} exploration={navigation.exploration} onView={navigation.remember_goal_view}
        onStartExploration={start_exploration} onCreateTask={create_goal_task} onViewTasks={view_goal_tasks} onOpenTask={open_task}
        onOpenAgents={() => open_page("agents")} onNotice={onNotice} />
    );
  } else if (page === "agents") {
    content = (
      <Suspense fallback={null}>
        <AgentsPage snapshot={snapshot} update={update} profileId={navigation.agent_profile} onOpenTask={open_task} onOpenRun={open_run}
          onCreateTask={(profileId, goalId) => request_new_task({ kind: "profile", profileId, ...(goalId === "" ? {} : { goalId }) })} />
      </Suspense>
    );
  } else {
    content = <PagePlaceholder page={page} runtimeId={page === "settings" ? navigation.settings_runtime : null} />;
  }

  return (
    <div className="root-view" data-page={navigation.setup_shown ? "setup" : page}>
      <Sidebar snapshot={snapshot} page={page} width={widths.sidebar} onOpenPage={open_page} onOpenRuntime={navigation.open_runtime_settings} onOpenTask={open_task}
        onStartExploring={start_exploring} onOpenGoalAssistant={open_goal_assistant} onOpenPalette={() => set_palette_open(true)}
        storage={storage} />
      <PaneResizer pane="sidebar" width={widths.sidebar} label={pick(T.navigation)} onResize={resize} />
      <div className="page-content">
        {status}
        {content}
      </div>
      {navigation.palette_open && snapshot !== null && (
        <CommandPalette tasks={snapshot.tasks} settingsShown={page === "settings"} onAction={on_action}
          onOpenTask={open_task} onClose={() => set_palette_open(false)} />
      )}
    </div>
  );
});

// A page whose views come later shows its heading until then (the settings
// page names the runtime it was asked for).
function PagePlaceholder({ page, runtimeId }: { page: Page; runtimeId: string | null }) {
  const { pick_text: pick } = useLanguage();
  return (
    <section className="page-placeholder" data-page={page} data-runtime-id={runtimeId ?? undefined}>
      <h1>{pick(PAGE_HEADINGS[page])}</h1>
    </section>
  );
}
