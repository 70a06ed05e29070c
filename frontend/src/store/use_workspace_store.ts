// The views' handle on the workspace store: the published view through
// useSyncExternalStore, and the store's operations. Which read a view uses is
// written down in README.md beside this file.

import {
  createContext, createElement, useCallback, useContext, useEffect, useLayoutEffect, useMemo, useRef, useState, useSyncExternalStore, type ReactNode,
} from "react";
import { goals_differ_only_in_typing } from "../assistant";
import type { SendDraft } from "../runs/send_draft";
import { assign, memo_by_identity, type TaskRecord, type WorkspaceSnapshot } from "../state";
import { same_workspace_outline, workspace_differs_only_in_output_since } from "../tasks/output_change";
import type { Notice } from "./notices";
import { AppearanceSaves } from "./appearance_saves";
import { assistant_operations_of, type AssistantOperations } from "./assistant_operations";
import { frame_paced } from "./frame_paced";
import { run_operations_of, type RunOperations } from "./run_operations";
import { SendDrafts } from "./send_drafts";
import { SettingsDraftFlag } from "./settings_draft";
import type { HistoryPreparer, StoreView, WorkspaceStore } from "./workspace_store";

const StoreContext = createContext<WorkspaceStore | null>(null);
const RunsContext = createContext<RunOperations | null>(null);

// `runs` replaces the store's own run operations (tests pass ones over fake commands).
export function WorkspaceStoreProvider({ store, runs, children }: { store: WorkspaceStore; runs?: RunOperations; children: ReactNode }) {
  const inner = runs === undefined ? children : createElement(RunsContext.Provider, { value: runs }, children);
  return createElement(StoreContext.Provider, { value: store }, inner);
}

export interface WorkspaceOperations {
  // Function-typed members: they never use `this`, so views may pass them around.
  readonly update: (transform: (snapshot: WorkspaceSnapshot) => WorkspaceSnapshot) => Promise<void>;
  readonly clearError: () => void;
  readonly ensureTaskReady: (taskId: string) => Promise<TaskRecord>;
  // Queues the current workspace again after a failed save.
  readonly retrySave: () => Promise<void>;
  // The plan panel has said that loading stopped the task's plan.
  readonly forgetPlanStoppedOnLoad: (taskId: string) => void;
}

function use_store(): WorkspaceStore {
  const store = useContext(StoreContext);
  if (store === null) throw new Error("The workspace store needs a WorkspaceStoreProvider above it");
  return store;
}

// What `select` reads of the view; renders again only when that changes
// (`Object.is`), so `select` returns a part of the view or a plain value.
export function use_workspace_view<T>(select: (view: StoreView) => T): T {
  const store = use_store();
  return useSyncExternalStore(store.subscribe, () => select(store.get_view()));
}

// The view as it is when the returned function is called, for a decision
// taken at one moment (may an update install now?): no redraw on changes.
export function use_workspace_reader(): () => StoreView {
  const store = use_store();
  return store.get_view;
}

// Hands what `select` reads of the view to `apply` now and on each change,
// outside React's renders: for a mark in the page (an attribute) that would
// otherwise cost a render of its own on every change. Both stay the same
// functions for as long as the view that uses them.
export function use_workspace_follower<T>(select: (view: StoreView) => T, apply: (value: T) => void): void {
  const store = use_store();
  useLayoutEffect(() => {
    let last = select(store.get_view());
    apply(last);
    return store.subscribe(() => {
      const next = select(store.get_view());
      if (Object.is(next, last)) return;
      last = next;
      apply(next);
    });
  }, [store, select, apply]);
}

// What `select` reads of the view where `live`, redrawn at most once per
// animation frame (frame_paced); undefined, with no subscription, where not
// (a view drawn alone from the snapshot it is given). For the views that
// show streaming output.
export function use_live_workspace_view<T>(live: boolean, select: (view: StoreView) => T): T | undefined {
  const store = useContext(StoreContext);
  const source = live ? store : null;
  const subscribe = source === null ? never_changes : paced_subscribe(source);
  return useSyncExternalStore(subscribe, () => (source === null ? undefined : select(source.get_view())));
}

// One paced subscription per store, shared by all its live readers.
const paced_subscribe = memo_by_identity((store: WorkspaceStore) => frame_paced(store.subscribe));

const never_changes = () => () => undefined;

// The same outline: only output added, and the goals changed at most in
// what is typed into their assistant tabs.
function same_outline(before: WorkspaceSnapshot | null, after: WorkspaceSnapshot | null): boolean {
  if (before === null || after === null || before.goals === after.goals) return same_workspace_outline(before, after);
  return goals_differ_only_in_typing(before.goals, after.goals) && same_workspace_outline(before, assign(after, { goals: before.goals }));
}

// The last answer of same_outline: every outline reader compares the outline
// it keeps with the same new workspace, and they mostly keep the same one.
let last_compared: { readonly before: WorkspaceSnapshot | null; readonly after: WorkspaceSnapshot | null; readonly same: boolean } | null = null;

function same_outline_once(before: WorkspaceSnapshot | null, after: WorkspaceSnapshot | null): boolean {
  const last = last_compared;
  if (last?.before === before && last.after === after) return last.same;
  // While live events add output, each is compared from the one before it:
  // only the task it replaced is looked at.
  const same = last !== null && last.before === before && last.same && before !== null && last.after !== null && after !== null
    && before.goals === after.goals
    ? workspace_differs_only_in_output_since(before, last.after, after)
    : same_outline(before, after);
  last_compared = { before, after, same };
  return same;
}

// The workspace, or the one published before while live events only added
// output or a person typed into a goal's assistant tab: what a view that
// shows neither is drawn from, so that a live event or a keystroke's store
// leaves it alone. The views that show them read the store themselves. A
// change of the view that leaves the workspace the same (the saved mark
// after each save) is not compared again.
export function use_workspace_outline(): WorkspaceSnapshot | null {
  const kept = useRef<WorkspaceSnapshot | null>(null);
  const seen = useRef<WorkspaceSnapshot | null>(null);
  const select = useCallback((view: StoreView) => {
    const next = view.state;
    if (next === seen.current) return kept.current;
    seen.current = next;
    if (!same_outline_once(kept.current, next)) kept.current = next;
    return kept.current;
  }, []);
  return use_workspace_view(select);
}

// The store's operations: the same object for as long as the store.
export function use_workspace_operations(): WorkspaceOperations {
  const store = use_store();
  return useMemo(() => ({
    update: store.update,
    clearError: store.clear_error,
    ensureTaskReady: store.ensure_task_ready,
    retrySave: store.retry_save,
    forgetPlanStoppedOnLoad: store.forget_plan_stopped_on_load,
  }), [store]);
}

// While the calling view is drawn, `prepare` makes ready what it draws first
// of each task whose history was read, before that history is drawn. A view
// drawn alone, with no store above it, reads no history.
export function use_history_preparer(prepare: HistoryPreparer): void {
  const store = useContext(StoreContext);
  useEffect(() => store?.prepare_histories_with(prepare), [store, prepare]);
}

// Starting, steering and stopping runs, answering approvals and running plans:
// one set per store, shared by every view below its provider.
export function use_run_operations(): RunOperations {
  const given = useContext(RunsContext);
  const store = use_store();
  return given ?? run_operations_of(store);
}

// The goal assistant's operations and watchers, over the run operations above.
export function use_assistant_operations(): AssistantOperations {
  return assistant_operations_of(use_store(), use_run_operations());
}

export function use_notices(): readonly Notice[] {
  const { notices } = use_run_operations();
  return useSyncExternalStore(notices.subscribe, notices.get);
}

// Appearance saves: one per store, so that whether one runs is known to every view.
const appearance_saves_of = memo_by_identity((store: WorkspaceStore) =>
  new AppearanceSaves(store.update, () => store.get_view().state?.settings ?? null));

export function use_appearance_saves(): AppearanceSaves {
  return appearance_saves_of(use_store());
}

// Whether an appearance save runs.
export function use_appearance_saving(): boolean {
  const saves = use_appearance_saves();
  return useSyncExternalStore(saves.subscribe, saves.saving);
}

// The store's history loader for a view that may be drawn without a store
// (the running page in the root view's own tests): null there.
export function use_history_loader_if_stored(): ((task_id: string) => Promise<TaskRecord>) | null {
  const store = useContext(StoreContext);
  return store === null ? null : store.ensure_task_ready;
}

// The settings page's unsaved draft: one flag per store.
const settings_drafts_of = memo_by_identity((_store: WorkspaceStore) => new SettingsDraftFlag());

export function use_settings_draft(): SettingsDraftFlag {
  return settings_drafts_of(use_store());
}

// The same flag for a view that may be drawn without a store (the settings
// page in its own tests): null there.
export function use_settings_draft_if_stored(): SettingsDraftFlag | null {
  const store = useContext(StoreContext);
  return store === null ? null : settings_drafts_of(store);
}

// The send boxes' drafts: one set per store, which drops a task's draft
// once a workspace without the task is saved. A deletion whose save fails is
// taken back, and the task comes back with its draft.
const send_drafts_of = memo_by_identity((store: WorkspaceStore) => {
  const drafts = new SendDrafts();
  store.subscribe(() => {
    const { state, saved } = store.get_view();
    if (saved && state !== null) drafts.keep_tasks(state.tasks);
  });
  return drafts;
});

// The store's drafts; a view drawn without a store (the workbench in its own
// tests) keeps its own for as long as it is drawn.
export function use_send_drafts(): SendDrafts {
  const store = useContext(StoreContext);
  const [own] = useState(() => new SendDrafts());
  return store === null ? own : send_drafts_of(store);
}

// One task's draft, redrawn when it changes.
export function use_send_draft(drafts: SendDrafts, task_id: string): SendDraft {
  const subscribe = drafts.subscribe;
  return useSyncExternalStore(subscribe, () => drafts.get(task_id));
}

// The recipient chosen in one task's send box, redrawn only when it changes:
// typing into the box leaves its reader alone.
export function use_send_recipient(drafts: SendDrafts, task_id: string): string {
  const subscribe = drafts.subscribe;
  return useSyncExternalStore(subscribe, () => drafts.get(task_id).recipient);
}
