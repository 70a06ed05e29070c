import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import {
  goal_tab_from_task, is_setup_shown, shortcut_for, type GoalFilter, type GoalTab, type GoalView, type GoalViewRequest, type Page,
  type RunViewRequest, type SettingsCategory, type SetupGuideRequest,
} from "../../navigation";
import type { WorkspaceSnapshot } from "../../state";
import type { NewTaskPreset } from "../tasks/NewTaskDialog";

export const OPENING_PAGE: Page = "goals";

const BLANK: NewTaskPreset = { kind: "blank" };

export interface Navigation {
  readonly page: Page;
  readonly setup_shown: boolean;
  // The desktop application's first run: the workspace is loaded and has no
  // onboarding record yet.
  readonly first_run: boolean;
  readonly palette_open: boolean;
  readonly goal_filter: GoalFilter;
  readonly goal_request: GoalViewRequest | null;
  // The goal and tab the goals page last showed, and the one to go back to
  // from a task opened there.
  readonly goal_view: GoalView | null;
  readonly return_goal_view: GoalView | null;
  // The goals page shows its "Start something" state: asked for by
  // "Start something", left when a goal is selected or asked for.
  readonly exploring: boolean;
  // A new task was asked for (Ctrl+N, the palette, the task list's +, a
  // goal's or an agent profile's "Create task"): the root view's dialog host
  // opens the new-task dialog with these presets, over the page shown.
  readonly new_task_request: NewTaskPreset | null;
  // A run to show in the workbench (the running page's rows): the workbench
  // takes it once its task is shown.
  readonly run_request: RunViewRequest | null;
  // The runtime the settings page was opened at, if any.
  readonly settings_runtime: string | null;
  // The category the settings page was opened at (a runtime's or the setup
  // guide's, or one asked for by name), if any.
  readonly settings_category: SettingsCategory | null;
  readonly open_settings_at: (category: SettingsCategory) => void;
  // The profile the agents page was opened at (a task member's link), if any.
  readonly agent_profile: string | null;
  readonly open_agent: (profile_id: string) => void;
  // The setup guide the settings page was opened with, if any.
  readonly setup_guide: SetupGuideRequest | null;
  // Function-typed members: views pass them around.
  readonly open_page: (page: Page) => void;
  readonly set_palette_open: (open: boolean) => void;
  readonly set_goal_filter: (filter: GoalFilter) => void;
  // A goal's tab; the same request made again is noticed by its serial.
  readonly request_goal: (goal_id: string, tab: GoalTab, focus_progress?: boolean) => void;
  // The goals page changed goal or tab.
  readonly remember_goal_view: (view: GoalView) => void;
  // A task is shown: opened from the goals page, its goal view is the one to return to.
  readonly leave_for_task: () => void;
  // A task's goal, on the tab the person came from (else its overview).
  readonly open_task_goal: (goal_id: string, focus_progress: boolean) => void;
  readonly start_exploring: () => void;
  readonly request_new_task: (preset?: NewTaskPreset) => void;
  readonly take_new_task: () => void;
  readonly request_run: (request: RunViewRequest) => void;
  readonly open_runtime_settings: (runtime_id: string) => void;
  readonly open_setup_guide: (request: SetupGuideRequest) => void;
  readonly take_run_request: () => void;
  // A page that asks before it is left (the settings page with unsaved
  // edits): the guard gets the page asked for and the way to leave, and
  // answers true when it holds the page for now.
  readonly set_leave_guard: (guard: LeaveGuard | null) => void;
}

export type LeaveGuard = (next: Page, leave: () => void) => boolean;

interface Options {
  // What navigation reads of the workspace: null until it is loaded.
  readonly snapshot: Pick<WorkspaceSnapshot, "onboarding"> | null;
  // The desktop application shows the setup page while the workspace has no
  // onboarding record.
  readonly first_run_setup: boolean;
  // The task edit or delete dialog is open: its keys are its own.
  readonly task_dialog_open?: boolean;
  // A goal opened or selected becomes the workspace's active goal.
  readonly select_goal?: (goal_id: string) => void;
}

// The root view's state: the page, the palette, the goal view request and
// the task list's goal filter. None of it is stored; it lives with the page.
export function use_navigation({ snapshot, first_run_setup, task_dialog_open = false, select_goal }: Options): Navigation {
  const [page, set_page] = useState<Page>(OPENING_PAGE);
  const leave_guard = useRef<LeaveGuard | null>(null);
  const shown_page = useRef(page);
  shown_page.current = page;
  const open_page = useCallback((next: Page) => {
    const guard = leave_guard.current;
    if (guard !== null && next !== shown_page.current && guard(next, () => set_page(next))) return;
    set_page(next);
  }, []);
  const set_leave_guard = useCallback((guard: LeaveGuard | null) => {
    leave_guard.current = guard;
  }, []);
  const [palette_open, set_palette_open] = useState(false);
  const [goal_filter, set_goal_filter] = useState<GoalFilter>("all");
  const [goal_request, set_goal_request] = useState<GoalViewRequest | null>(null);
  const [exploring, set_exploring] = useState(false);
  const [new_task_request, set_new_task_request] = useState<NewTaskPreset | null>(null);
  const [run_request, set_run_request] = useState<RunViewRequest | null>(null);
  const [goal_view, set_goal_view] = useState<GoalView | null>(null);
  const [settings_runtime, set_settings_runtime] = useState<string | null>(null);
  const [settings_category, set_settings_category] = useState<SettingsCategory | null>(null);
  const [agent_profile, set_agent_profile] = useState<string | null>(null);
  const [setup_guide, set_setup_guide] = useState<SetupGuideRequest | null>(null);
  const [return_goal_view, set_return_goal_view] = useState<GoalView | null>(null);
  const selecting = useRef(select_goal);
  selecting.current = select_goal;
  // A first run is known once the workspace is loaded.
  const setup_shown = is_setup_shown(page, first_run_setup && snapshot !== null, snapshot?.onboarding !== undefined);
  const first_run = first_run_setup && snapshot !== null && snapshot.onboarding === undefined;

  // The goals page takes the request; until it has views of its own the
  // request is also what it shows.
  const request_goal = useCallback((goalId: string, tab: GoalTab, focusProgress = false) => {
    set_goal_request((last) => ({ goalId, tab, focusProgress, serial: (last?.serial ?? 0) + 1 }));
    set_goal_view({ goalId, tab });
    set_exploring(false);
    selecting.current?.(goalId);
    open_page("goals");
  }, []);
  const remember_goal_view = useCallback((view: GoalView) => {
    set_goal_view((last) => (last?.goalId === view.goalId && last.tab === view.tab ? last : view));
    set_exploring(false);
    selecting.current?.(view.goalId);
  }, []);
  const on_goals = useRef({ page, goal_view });
  on_goals.current = { page, goal_view };
  const leave_for_task = useCallback(() => {
    const { page: from, goal_view: shown } = on_goals.current;
    if (from === "goals") set_return_goal_view(shown);
  }, []);
  const return_view = useRef(return_goal_view);
  return_view.current = return_goal_view;
  const open_task_goal = useCallback((goal_id: string, focus_progress: boolean) => {
    request_goal(goal_id, goal_tab_from_task(goal_id, return_view.current), focus_progress);
  }, [request_goal]);
  const start_exploring = useCallback(() => {
    set_exploring(true);
    open_page("goals");
  }, []);
  // A dialog already open keeps its fields: a second request does not reset them.
  const request_new_task = useCallback((preset: NewTaskPreset = BLANK) => {
    set_new_task_request((current) => current ?? preset);
  }, []);
  const take_new_task = useCallback(() => set_new_task_request(null), []);
  const request_run = useCallback((request: RunViewRequest) => {
    set_run_request(request);
    open_page("workbench");
  }, []);
  const take_run_request = useCallback(() => set_run_request(null), []);
  const open_settings_at = useCallback((category: SettingsCategory) => {
    set_settings_category(category);
    open_page("settings");
  }, []);
  const open_runtime_settings = useCallback((runtime_id: string) => {
    set_settings_runtime(runtime_id);
    open_settings_at("runtimes");
  }, [open_settings_at]);
  const open_agent = useCallback((profile_id: string) => {
    set_agent_profile(profile_id);
    open_page("agents");
  }, []);
  // Agents opened again later show their first profile.
  useEffect(() => {
    if (page !== "agents") set_agent_profile(null);
  }, [page]);
  const open_setup_guide = useCallback((request: SetupGuideRequest) => {
    set_setup_guide(request);
    set_settings_runtime(request.runtimeId);
    open_settings_at(request.section === "models" ? "models" : "runtimes");
  }, [open_settings_at]);
  // Settings opened again later start at the top, without the guide.
  useEffect(() => {
    if (page !== "settings") {
      set_settings_runtime(null);
      set_settings_category(null);
      set_setup_guide(null);
    }
  }, [page]);

  // The key rules read the latest state without re-subscribing on each change.
  const context = useRef({ loaded: false, settings_shown: false, setup_shown, task_dialog_open });
  context.current = { loaded: snapshot !== null, settings_shown: page === "settings", setup_shown, task_dialog_open };
  useEffect(() => {
    const on_key = (event: KeyboardEvent) => {
      const found = shortcut_for(event, context.current);
      if (found === null) return;
      event.preventDefault();
      event.stopPropagation();
      if (found.action === "toggle_palette") set_palette_open((open) => !open);
      else if (found.action === "open_settings") open_page("settings");
      else if (found.action === "new_task") request_new_task();
    };
    window.addEventListener("keydown", on_key, true);
    return () => window.removeEventListener("keydown", on_key, true);
  }, [request_new_task]);

  return useMemo(() => ({
    page, setup_shown, first_run, setup_guide, open_setup_guide, palette_open, goal_filter, goal_request, goal_view, return_goal_view, exploring,
    new_task_request, run_request,
    settings_runtime, open_runtime_settings, settings_category, open_settings_at, agent_profile, open_agent,
    open_page, set_palette_open, set_goal_filter, request_goal, remember_goal_view, leave_for_task, open_task_goal, start_exploring,
    request_new_task, take_new_task, request_run, take_run_request, set_leave_guard,
  }), [page, setup_shown, first_run, setup_guide, open_setup_guide, palette_open, goal_filter, goal_request, goal_view, return_goal_view, exploring,
    new_task_request,
    run_request, settings_runtime, open_runtime_settings, settings_category, open_settings_at, agent_profile, open_agent, request_goal, remember_goal_view, leave_for_task, open_task_goal, start_exploring, request_new_task, take_new_task,
    request_run, take_run_request, open_page, set_leave_guard]);
}
