// The window's pages and the widths of its resizable panes. Both live only
// while the page lives; nothing here is stored.

export const PAGES = ["dashboard", "goals", "agents", "tasks", "running", "workbench", "settings", "setup"] as const;
export type Page = (typeof PAGES)[number];

// The settings page's categories, in the order it lists them.
export const SETTINGS_CATEGORIES = ["runtimes", "models", "appearance", "defaults", "storage", "updates"] as const;
export type SettingsCategory = (typeof SETTINGS_CATEGORIES)[number];

export const GOAL_TABS = ["overview", "tasks", "assistant", "history", "reviews"] as const;
export type GoalTab = (typeof GOAL_TABS)[number];

// A request to show a goal; `serial` grows with every request, so the same
// request can be made again and still be noticed.
export interface GoalViewRequest {
  readonly goalId: string;
  readonly tab: GoalTab;
  readonly focusProgress: boolean;
  readonly serial: number;
}

// A goal as the goals page shows it.
export interface GoalView {
  readonly goalId: string;
  readonly tab: GoalTab;
}

// The tab a task's goal opens on: the one the person came to the task from,
// when they came from that goal, else the goal's overview.
export function goal_tab_from_task(goal_id: string, came_from: GoalView | null): GoalTab {
  return came_from?.goalId === goal_id ? came_from.tab : "overview";
}

// A task to show at one of its runs; with a member, that member's trace.
export interface RunViewRequest {
  readonly taskId: string;
  readonly runId: string;
  readonly memberId?: string;
}

export type PaneName = "sidebar" | "goal_list" | "task_list";

interface PaneRule {
  readonly width: number;
  // A narrower default in a window at most this wide.
  readonly narrow?: { readonly window: number; readonly width: number };
  readonly min: number;
  readonly max: number;
  // What the content beside the pane keeps at least.
  readonly content: number;
}

export const PANE_RULES: Readonly<Record<PaneName, PaneRule>> = {
  sidebar: { width: 224, narrow: { window: 1300, width: 200 }, min: 200, max: 420, content: 500 },
  goal_list: { width: 210, narrow: { window: 1400, width: 186 }, min: 180, max: 360, content: 480 },
  task_list: { width: 240, min: 180, max: 360, content: 360 },
};

export function default_pane_width(pane: PaneName, window_width: number): number {
  const rule = PANE_RULES[pane];
  return rule.narrow !== undefined && window_width <= rule.narrow.window ? rule.narrow.width : rule.width;
}

// Within the pane's bounds and leaving its content room in `available`
// pixels (the pane and its content together); never under the minimum.
export function clamp_pane_width(pane: PaneName, width: number, available: number): number {
  const rule = PANE_RULES[pane];
  return Math.round(Math.max(rule.min, Math.min(rule.max, available - rule.content, width)));
}
