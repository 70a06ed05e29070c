import { lazy, memo, Suspense, useCallback, useEffect, useMemo, useRef, useState, useSyncExternalStore, type ReactNode } from "react";
import { use_language } from "../i18n/LanguageProvider";
import type { PaletteAction } from "../navigation";
import { is_runtime_usable } from "../runtimes/permissions";
import { assign, type WorkspaceSnapshot } from "../state";
import type { NoticeOptions } from "../store/notices";
import { onboarding_operations } from "../store/onboarding_operations";
import { create_goal_from_idea } from "../views/goals/goal_change";
import { export_notice } from "../views/notices/export_note";
import { DiscoveryEntryContext, type DiscoveryEntry } from "../views/setup/discovery_entry";
import { RuntimeBanner } from "../views/setup/RuntimeBanner";
import { use_local_discovery } from "../views/setup/use_local_discovery";
import { CommandPalette } from "../views/navigation/CommandPalette";
import { NAV_TEXTS as T } from "../views/navigation/navigation_texts";
import { can_take_focus, focus_when_drawn, keep_focus, PaneResizer, use_focus_request } from "../views/ui";
import { Sidebar } from "../views/navigation/Sidebar";
import { use_pane_widths } from "../views/navigation/use_pane_widths";
import type { Navigation } from "../views/navigation/use_navigation";
import { use_page_showing, WorkbenchShowingContext } from "../views/workbench/showing";
import "../views/navigation/navigation.css";
import { PAGE_VIEWS } from "./pages";

interface Props {
  readonly snapshot: WorkspaceSnapshot | null;
  readonly navigation: Navigation;
  readonly update: (transform: (snapshot: WorkspaceSnapshot) => WorkspaceSnapshot) => Promise<void>;
  // The active task's workbench, and the workspace's loading and error strip.
  readonly workbench: ReactNode;
  readonly status: ReactNode;
  readonly storage: ReactNode;
  // The settings page's appearance and app update sections, drawn by their own views.
  readonly settingsSections?: { readonly appearance: ReactNode; readonly updates: ReactNode };
  readonly onStopRun: (task_id: string, run_id: string) => void;
  // Exports the current task; answers where the file went.
  readonly onExportTask: () => Promise<string>;
  readonly onNotice: (text: string, options?: NoticeOptions) => void;
  // Starts the goal assistant on a first idea (the new goal's id); without
  // it the idea becomes a goal alone.
  readonly onStartExploration?: (text: string) => Promise<string>;
}

// The setup page is a chunk of its own: most starts never show it.
const SetupPage = lazy(() => import("../views/setup/SetupPage"));

// The window below the title bar: the sidebar, the page it chose and the
// command palette above them. Drawn again when what it is given changes: in
// the application that is the workspace's outline, not every live event.
export const RootView = memo(function RootView({
  snapshot, navigation, update, workbench, status, storage, settingsSections, onStopRun, onExportTask, onNotice, onStartExploration,
}: Props) {
  const { pick_text: pick, failure_message } = use_language();
  const [widths, resize] = use_pane_widths();
  const { page, open_page, set_palette_open, request_new_task, start_exploring, request_goal, request_run, leave_for_task } = navigation;
  const showing = use_page_showing(page);

  // The task is opened in a task of its own after the event that asked for
  // it: drawn as a change of its own rather than as the answer to a click,
  // what its page starts once drawn (observers, subscriptions, the history's
  // readers) starts after that frame is painted instead of holding it.
  const open_task = useCallback((task_id: string) => {
    setTimeout(() => {
      void update((current) => current.activeTaskId === task_id ? current : assign(current, { activeTaskId: task_id })).catch(() => undefined);
      leave_for_task();
      open_page("workbench");
    }, 0);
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
    } else {
      const failed = (error: unknown) => onNotice(failure_message(error), { kind: "error" });
      onExportTask().then((path) => onNotice(...export_notice(path, pick, failed)), failed);
    }
  };

  // The machine's scan: by itself on a first run, else when asked for.
  const discovery = use_local_discovery();
  const { scan } = discovery;
  const first_scan = useRef(false);
  useEffect(() => {
    if (!navigation.first_run || first_scan.current) return;
    first_scan.current = true;
    void scan();
  }, [navigation.first_run, scan]);
  const open_discovery = useCallback(() => {
    open_page("setup");
    void scan();
  }, [open_page, scan]);
  const latest = useRef(snapshot);
  latest.current = snapshot;
  const onboarding = useMemo(() => onboarding_operations(update, () => latest.current), [update]);
  const onboarding_busy = useSyncExternalStore(onboarding.subscribe, onboarding.busy);
  const discovery_entry = useMemo<DiscoveryEntry>(() => ({ discovery, open_discovery }), [discovery, open_discovery]);
  const open_goals = useCallback(() => open_page("goals"), [open_page]);
  const { open_setup_guide } = navigation;
  const configure_runtimes = useCallback(() => open_setup_guide({ runtimeId: null, section: "runtime" }), [open_setup_guide]);
  const no_usable_runtime = snapshot !== null && !snapshot.settings.runtimes.some(is_runtime_usable);

  const start_exploration = useCallback((text: string) => onStartExploration?.(text) ?? create_goal_from_idea(update, text), [onStartExploration, update]);
  // A task of the goal, titled after the next action it comes from.
  const create_goal_task = useCallback((goal_id: string, title?: string) =>
    request_new_task({ kind: "goal", goalId: goal_id, ...(title !== undefined ? { title } : {}) }), [request_new_task]);
  const view_goal_tasks = useCallback((goal_id: string) => {
    navigation.set_goal_filter(goal_id);
    open_page("tasks");
  }, [navigation, open_page]);

  // The focus is never left on the page's body when an action takes away
  // what held it; a task chosen in the palette takes it to its workbench.
  useEffect(() => keep_focus(document), []);
  // On start the focus goes where a person begins, once the workspace is in:
  // the setup's first action while setup stands, else the sidebar's first
  // entry. Only this once: later pages leave the focus to the person.
  const root = useRef<HTMLDivElement>(null);
  useEffect(() => focus_when_drawn(document.body, () => {
    const focused = document.activeElement;
    if (latest.current === null || root.current === null || (focused !== null && focused !== document.body)) return null;
    // The setup's chunk may still be loading.
    const setup = root.current.querySelector('.setup-page:not([aria-busy="true"])');
    const controls = root.current.dataset.page !== "setup" ? root.current.querySelectorAll<HTMLElement>(".sidebar-entry")
      : setup?.querySelectorAll<HTMLElement>("button, a[href], input, select, textarea") ?? [];
    return [...controls].find(can_take_focus) ?? null;
  }), []);
  const page_content = useRef<HTMLDivElement>(null);
  const [page_focus, request_page_focus] = useState(0);
  use_focus_request(page_content, page_focus);
  const open_chosen_task = useCallback((task_id: string) => {
    open_task(task_id);
    setTimeout(() => request_page_focus((count) => count + 1), 0);
  }, [open_task]);

  // The page stays while its change is saved: a failed save comes back to it.
  const setup_shown = navigation.setup_shown || onboarding_busy;
  let content: ReactNode;
  if (setup_shown) {
    content = (
      <Suspense fallback={<section className="setup-page" data-page="setup" aria-busy="true" />}>
        <SetupPage firstRun={snapshot?.onboarding === undefined} discovery={discovery} onboarding={onboarding} busy={onboarding_busy}
          currentDefault={snapshot?.settings.defaultRuntime}
          onRescan={open_discovery} onGoals={open_goals} onSetupGuide={open_setup_guide} />
      </Suspense>
    );
  } else if (snapshot === null || page === "setup") content = workbench;
  else {
    content = PAGE_VIEWS[page]({
      snapshot, navigation, update, pick, workbench, settingsSections, widths, resize,
      open_task, open_run, start_exploration, create_goal_task, view_goal_tasks, onStopRun, onExportTask, onNotice,
    });
  }

  return (
    <DiscoveryEntryContext.Provider value={discovery_entry}>
    <div className="root-view" data-page={setup_shown ? "setup" : page} ref={root}>
      {/* No page of the sidebar is current while setup stands in for them. */}
      <Sidebar snapshot={snapshot} page={setup_shown ? "setup" : page} width={widths.sidebar} onOpenPage={open_page} onOpenRuntime={navigation.open_runtime_settings} onOpenTask={open_task}
        onStartExploring={start_exploring} onOpenGoalAssistant={open_goal_assistant} onOpenPalette={() => set_palette_open(true)}
        storage={storage} />
      <PaneResizer pane="sidebar" width={widths.sidebar} label={pick(T.resize_sidebar)} onResize={resize} />
      <div className="page-content" ref={page_content}>
        {status}
        {/* Above the workbench, the task list's included, while no runtime can run. */}
        {!setup_shown && no_usable_runtime && (page === "workbench" || page === "tasks")
          && <RuntimeBanner onScan={open_discovery} onConfigure={configure_runtimes} />}
        <WorkbenchShowingContext.Provider value={showing}>{content}</WorkbenchShowingContext.Provider>
      </div>
      {navigation.palette_open && snapshot !== null && (
        <CommandPalette tasks={snapshot.tasks} settingsShown={page === "settings"} onAction={on_action}
          onOpenTask={open_chosen_task} onClose={() => set_palette_open(false)} />
      )}
    </div>
    </DiscoveryEntryContext.Provider>
  );
});
