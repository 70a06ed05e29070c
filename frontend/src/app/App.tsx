import { lazy, Suspense, useCallback, useEffect, useMemo, useState, type ComponentProps } from "react";
import { exploration_runtime } from "../assistant";
import { use_language } from "../i18n/LanguageProvider";
import { running_member_count, shortcut_label } from "../navigation";
import { assign } from "../state";
import { export_task_record, read_storage_info } from "../shell/commands";
import { is_native_shell } from "../shell/native_bridge";
import type { StorageInfo } from "../shell/native_records";
import type { StoreView } from "../store/workspace_store";
import { use_assistant_operations, use_run_operations, use_workspace_operations, use_workspace_outline, use_workspace_view } from "../store/use_workspace_store";
import { use_weekly_review_tick } from "../views/goals/use_weekly_review_tick";
import { NAV_TEXTS } from "../views/navigation/navigation_texts";
import { LiveWorkspaceContext } from "../views/navigation/live_workspace";
import { RootView } from "./RootView";
import { use_navigation } from "../views/navigation/use_navigation";
import { EXPORT_TEXTS } from "../views/notices/export_note";
import { NoticeToasts } from "../views/notices/NoticeToasts";
import { AppUpdateProvider } from "../views/updates/AppUpdateProvider";
import { UPDATE_TEXTS } from "../views/updates/update_texts";
import type { UpdateInfo } from "../shell/native_records";
import { RunCountStatus } from "../views/runs/RunCountStatus";
import { use_assistant_history_recovery, use_assistant_replies } from "../views/runs/use_assistant_watchers";
import { use_orchestration_passes } from "../views/runs/use_orchestration_passes";
import { use_inspector_state } from "../views/workbench/use_inspector_state";
import { PathText } from "../views/ui/PathText";
import { focus_when_drawn } from "../views/ui/focus";
import { task_list_landing } from "../views/navigation/task_list_focus";
import type { DeletedPlace } from "../views/tasks/task_ports";
import type { TaskArtifact } from "../artifacts";
import { AppFrame } from "./AppFrame";
import { LazyWorkbench, use_preloaded_workbench } from "./LazyWorkbench";
import { WorkspaceView } from "./WorkspaceView";

type StorageState = { kind: "loading" } | { kind: "ready"; info: StorageInfo } | { kind: "failed"; error: unknown };

function use_storage_info(): StorageState {
  const [state, set_state] = useState<StorageState>({ kind: "loading" });
  useEffect(() => {
    let live = true;
    read_storage_info().then(
      (info) => live && set_state({ kind: "ready", info }),
      (error: unknown) => live && set_state({ kind: "failed", error }),
    );
    return () => {
      live = false;
    };
  }, []);
  return state;
}

// The root view over the workspace's outline, kept while live events only
// add output; the views that show output read the live workspace. A live
// event then redraws those, not the application or the root view.
function LiveRootView(props: Omit<ComponentProps<typeof RootView>, "snapshot">) {
  return (
    <LiveWorkspaceContext.Provider value>
      <RootView snapshot={use_workspace_outline()} {...props} />
    </LiveWorkspaceContext.Provider>
  );
}

// The new-task dialog comes with the workbench's chunk, which is fetched
// once the workspace is read; a chunk of its own would split the modules
// the two share into further chunks.
// The settings page's appearance and update sections come with its chunk's
// loading, not at start.
const AppearanceSection = lazy(() => import("../views/appearance/AppearanceSection").then((module) => ({ default: module.AppearanceSection })));
const AppUpdatesSection = lazy(() => import("../views/updates/AppUpdatesSection").then((module) => ({ default: module.AppUpdatesSection })));
const settings_sections = {
  appearance: <Suspense fallback={null}><AppearanceSection /></Suspense>,
  updates: <Suspense fallback={null}><AppUpdatesSection /></Suspense>,
};

const NewTaskHost = lazy(() => import("../views/workbench/WorkspaceWorkbench").then((module) => ({ default: module.NewTaskHost })));

const running_count = (view: StoreView) => (view.state === null ? null : running_member_count(view.state.tasks));

function LiveRunCount() {
  const count = use_workspace_view(running_count);
  return count === null ? null : <RunCountStatus count={count} />;
}

export function App() {
  const { pick_text, failure_message } = use_language();
  const storage = use_storage_info();
  // Only what the application itself shows of the workspace, so that a live
  // event leaves it and its frame alone.
  const loaded = use_workspace_view((view) => view.state !== null);
  const onboarding = use_workspace_view((view) => view.state?.onboarding);
  const workspace = useMemo(() => (loaded ? { onboarding } : null), [loaded, onboarding]);
  // The current task: the selected one, while it exists.
  const current_task_id = use_workspace_view((view) => {
    const id = view.state?.activeTaskId;
    return id !== undefined && view.state?.tasks.some((task) => task.id === id) === true ? id : undefined;
  });
  const { update, ensureTaskReady } = use_workspace_operations();
  const { notices, stop_task_run } = use_run_operations();
  use_weekly_review_tick();
  use_preloaded_workbench();
  use_orchestration_passes();
  use_assistant_history_recovery();
  use_assistant_replies();
  // The workbench inspector's state lives here, above any one task's workbench.
  const [inspector, change_inspector] = use_inspector_state<TaskArtifact>();
  // The task edit or delete dialog keeps the shortcut keys to itself.
  const [task_dialog_open, set_task_dialog_open] = useState(false);
  const select_goal = useCallback((goal_id: string) => {
    void update((current) => current.activeGoalId === goal_id ? current : assign(current, { activeGoalId: goal_id })).catch(() => undefined);
  }, [update]);
  const navigation = use_navigation({ snapshot: workspace, first_run_setup: is_native_shell, task_dialog_open, select_goal });
  const storage_path = (info: StorageInfo) =>
    is_native_shell ? info.path : pick_text({ zh: "浏览器预览存储", en: "Browser preview storage" });
  const environment = is_native_shell
    ? pick_text({ zh: "本地桌面应用", en: "Local desktop app" })
    : pick_text({ zh: "浏览器预览", en: "Browser preview" });
  const status = (
    <>
      <LiveRunCount />
      <span className="status-environment">{environment}</span>
    </>
  );
  // The current task with its whole history, written to a file.
  const export_current_task = useCallback((): Promise<string> => {
    if (current_task_id === undefined) return Promise.reject(new Error(pick_text(EXPORT_TEXTS.no_task)));
    return ensureTaskReady(current_task_id).then(export_task_record);
  }, [current_task_id, ensureTaskReady, pick_text]);
  const stop_run = useCallback((task_id: string, run_id: string) => {
    stop_task_run(task_id, run_id).catch((error: unknown) => notices.post(failure_message(error), { kind: "error" }));
  }, [stop_task_run, failure_message, notices]);
  const { set_palette_open, new_task_request, request_new_task, take_new_task, open_page, run_request, take_run_request, open_task_goal, request_goal } = navigation;
  // A first idea goes to the goal assistant on the runtime that can take it.
  const assistant = use_assistant_operations();
  const runtimes = use_workspace_view((view) => view.state?.settings);
  const start_exploration = useCallback((text: string) => assistant.start_exploration({
    page_error: (message) => message !== null && notices.post(message),
    plan_pending: () => undefined,
    first_confirmed: (goal_id) => request_goal(goal_id, "tasks"),
  }, text, runtimes === undefined ? undefined : exploration_runtime(runtimes)), [assistant, notices, request_goal, runtimes]);
  const open_settings = useCallback(() => open_page("settings"), [open_page]);
  // A newly found version is told once, with a way to its section.
  const { open_settings_at } = navigation;
  const update_available = useCallback((info: UpdateInfo) => {
    notices.post(pick_text(UPDATE_TEXTS.available_notice).replace("{version}", info.version ?? ""), {
      action: { label: pick_text(UPDATE_TEXTS.view_update), run: () => open_settings_at("updates") },
    });
  }, [notices, pick_text, open_settings_at]);
  // The focus goes to what took a deleted task's place in the list.
  const show_tasks = useCallback((place: DeletedPlace) => {
    open_page("tasks");
    focus_when_drawn(document.body, () => task_list_landing(place));
  }, [open_page]);
  // A task created elsewhere is shown in the workbench; the tasks page shows it beside its list.
  const shown_page = navigation.page;
  // The focus goes to its send box, where the person writes its first
  // instruction (to its title where the shown tab has none), once the dialog
  // has gone (while it stands, it keeps the focus to itself) and the task's
  // workbench is drawn.
  const show_created_task = useCallback((task_id: string) => {
    take_new_task();
    if (shown_page !== "tasks") open_page("workbench");
    focus_when_drawn(document.body, () => {
      if (document.querySelector('[role="dialog"]') !== null) return null;
      const shown = [...document.querySelectorAll<HTMLElement>(".task-workbench")].find((each) => each.dataset.taskId === task_id);
      const send_box = shown?.querySelector<HTMLTextAreaElement>(".send-text");
      return send_box !== undefined && send_box !== null && !send_box.disabled ? send_box : shown?.querySelector<HTMLElement>(".task-title") ?? null;
    });
  }, [take_new_task, open_page, shown_page]);
  return (
    <AppFrame
      status={status}
      edition={`Veltrane ${pick_text(NAV_TEXTS.desktop)}`}
      command={{
        label: pick_text(navigation.setup_shown ? NAV_TEXTS.command_setup : NAV_TEXTS.command_workspace),
        shortcut: shortcut_label("toggle_palette"),
        disabled: !loaded || navigation.setup_shown,
        onOpen: () => set_palette_open(true),
      }}
    >
      <AppUpdateProvider onAvailable={update_available}>
      <LiveRootView
        navigation={navigation}
        update={update}
        status={<WorkspaceView loading={navigation.page === "goals" ? "goals" : "local"} />}
        workbench={
          <LazyWorkbench
            inspector={inspector}
            onInspectorChange={change_inspector}
            onNewTask={request_new_task}
            onTaskDialogChange={set_task_dialog_open}
            onOpenSettings={open_settings}
            onOpenRuntimeSettings={navigation.open_runtime_settings}
            onShowTasks={show_tasks}
            onOpenAgent={navigation.open_agent}
            runRequest={run_request}
            onRunRequestTaken={take_run_request}
            onOpenGoal={open_task_goal}
          />
        }
        storage={
          <section className="storage" data-state={storage.kind} id="storage-info">
            <span className="label">{pick_text({ zh: "存储", en: "Storage" })}</span>
            {storage.kind === "loading" && <span className="value">…</span>}
            {storage.kind === "ready" && <PathText className="value" path={storage_path(storage.info)} />}
            {storage.kind === "failed" && <span className="value failed">{failure_message(storage.error)}</span>}
          </section>
        }
        settingsSections={settings_sections}
        onStopRun={stop_run}
        onExportTask={export_current_task}
        onNotice={notices.post}
        onStartExploration={start_exploration}
      />
      </AppUpdateProvider>
      {new_task_request !== null && loaded && (
        <Suspense fallback={null}>
          <NewTaskHost preset={new_task_request} onClose={take_new_task} onCreated={show_created_task}
            onOpenSettings={open_settings} onShowTasks={show_tasks} />
        </Suspense>
      )}
      <NoticeToasts />
    </AppFrame>
  );
}
