import { lazy, Suspense, type ComponentProps, type ReactNode } from "react";
import { use_language } from "../i18n/LanguageProvider";
import type { Page, PaneName } from "../navigation";
import type { WorkspaceSnapshot } from "../state";
import type { Update } from "../state/update";
import { is_native_shell } from "../shell/native_bridge";
import type { BothTexts } from "../text/both_texts";
import { DashboardPage } from "../views/dashboard/DashboardPage";
import { GoalsPage } from "../views/goals/GoalsPage";
import { use_live_workspace } from "../views/navigation/live_workspace";
import { NAV_TEXTS as T, PAGE_HEADINGS } from "../views/navigation/navigation_texts";
import { RunningPage } from "../views/navigation/RunningPage";
import { TaskListPane } from "../views/navigation/TaskListPane";
import type { PaneWidths } from "../views/navigation/use_pane_widths";
import type { Navigation } from "../views/navigation/use_navigation";
import { PaneResizer } from "../views/ui";

// The agents page is a chunk of its own, fetched when first shown.
const AgentsPage = lazy(() => import("../views/agents/AgentsPage").then((module) => ({ default: module.AgentsPage })));
// So is the settings page, which shows its heading while it loads.
const SettingsPage = lazy(() => import("../views/settings/SettingsPage"));

// What the root view hands the page it shows: the workspace, the ways to move
// between pages, and the panes it measures.
export interface PageContext {
  readonly snapshot: WorkspaceSnapshot;
  readonly navigation: Navigation;
  readonly update: Update;
  readonly pick: (texts: BothTexts) => string;
  readonly workbench: ReactNode;
  readonly settingsSections?: { readonly appearance: ReactNode; readonly updates: ReactNode };
  readonly widths: PaneWidths;
  readonly resize: (pane: PaneName, width: number, available: number) => void;
  readonly open_task: (task_id: string) => void;
  readonly open_run: (task_id: string, run_id: string, member_id?: string) => void;
  readonly start_exploration: (text: string) => Promise<string>;
  readonly create_goal_task: (goal_id: string, title?: string) => void;
  readonly view_goal_tasks: (goal_id: string) => void;
  readonly onStopRun: (task_id: string, run_id: string) => void;
  readonly onExportTask: () => Promise<string>;
  readonly onNotice: (text: string) => void;
}

// The workbench page and the tasks page hold the workbench in the same
// elements, the task list beside it on the tasks page alone: opening a task
// from the tasks page keeps the workbench and shows the task in it, as a
// change of task on the workbench page does, rather than building the whole
// workbench again in the frame that answers the click. On the workbench page
// the two elements take no box of their own.
function WorkbenchBeside({ list, workbench }: { readonly list: ReactNode; readonly workbench: ReactNode }) {
  const alone = list === null;
  return (
    <div className={alone ? "workbench-page" : "tasks-page"}>
      {list}
      <div className={alone ? "workbench-page-body" : "tasks-page-workbench"}>{workbench}</div>
    </div>
  );
}

// One row per page: a new page is its view folder and a row here. The setup
// page has none: it is drawn over whichever page is open while it shows.
export const PAGE_VIEWS: Readonly<Record<Exclude<Page, "setup">, (context: PageContext) => ReactNode>> = {
  workbench: ({ workbench }) => <WorkbenchBeside list={null} workbench={workbench} />,
  running: ({ snapshot, open_run, onStopRun }) => <LiveRunningPage snapshot={snapshot} onOpenRun={open_run} onStopRun={onStopRun} />,
  tasks: ({ snapshot, navigation, pick, workbench, widths, resize, open_task }) => (
    <WorkbenchBeside
      list={(
        <>
          <TaskListPane snapshot={snapshot} goalFilter={navigation.goal_filter} onGoalFilter={navigation.set_goal_filter}
            onOpenTask={open_task} onCreateTask={() => navigation.request_new_task()} width={widths.task_list} />
          <PaneResizer pane="task_list" width={widths.task_list} label={pick(T.task_list)} onResize={resize} />
        </>
      )}
      workbench={workbench}
    />
  ),
  dashboard: ({ snapshot, navigation, open_task }) => (
    <DashboardPage snapshot={snapshot} onOpenGoal={(goal_id) => navigation.request_goal(goal_id, "overview", true)} onOpenGoals={() => navigation.open_page("goals")}
      onOpenTasks={() => navigation.open_page("tasks")} onOpenTask={open_task} onCreateGoal={navigation.start_exploring} onNewTask={() => navigation.request_new_task()} />
  ),
  goals: ({ snapshot, navigation, update, widths, resize, start_exploration, create_goal_task, view_goal_tasks, open_task, onNotice }) => (
    <GoalsPage snapshot={snapshot} update={update} desktop={is_native_shell} listWidth={widths.goal_list} onResize={resize}
      view={navigation.goal_view} request={navigation.goal_request} exploring={navigation.exploring} onExplore={navigation.start_exploring}
      onView={navigation.remember_goal_view}
      onStartExploration={start_exploration} onCreateTask={create_goal_task} onViewTasks={view_goal_tasks} onOpenTask={open_task}
      onOpenAgents={() => navigation.open_page("agents")} onOpenRuntime={navigation.open_runtime_settings} onNotice={onNotice} />
  ),
  agents: ({ snapshot, navigation, update, open_task, open_run }) => (
    <Suspense fallback={null}>
      <AgentsPage snapshot={snapshot} update={update} profileId={navigation.agent_profile} onOpenTask={open_task} onOpenRun={open_run}
        onCreateTask={(profileId, goalId) => navigation.request_new_task({ kind: "profile", profileId, ...(goalId === "" ? {} : { goalId }) })} />
    </Suspense>
  ),
  settings: ({ snapshot, navigation, update, settingsSections, onExportTask }) => (
    <Suspense fallback={<PagePlaceholder page="settings" />}>
      <SettingsPage snapshot={snapshot} update={update} category={navigation.settings_category} runtimeId={navigation.settings_runtime} guide={navigation.setup_guide}
        onOpenPage={navigation.open_page} setLeaveGuard={navigation.set_leave_guard} onExportTask={onExportTask}
        appearance={settingsSections?.appearance} updates={settingsSections?.updates} />
    </Suspense>
  ),
};

// The running page shows each member's latest output, so it reads the
// workspace as it is now.
function LiveRunningPage(props: ComponentProps<typeof RunningPage>) {
  return <RunningPage {...props} snapshot={use_live_workspace(props.snapshot)} />;
}

// A page whose views are still loading shows its heading.
function PagePlaceholder({ page }: { page: Page }) {
  const { pick_text: pick } = use_language();
  return (
    <section className="page-placeholder" data-page={page}>
      <h1 tabIndex={-1}>{pick(PAGE_HEADINGS[page])}</h1>
    </section>
  );
}
