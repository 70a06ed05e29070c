// The views' handle on the workspace store: the published view through
// useSyncExternalStore, and the store's operations.

import { createContext, createElement, useContext, useMemo, useSyncExternalStore, type ReactNode } from "react";
import type { JsonObject, TaskRecord, WorkspaceSnapshot } from "../state";
import type { Notice } from "./notices";
import { run_operations_of, type RunOperations } from "./run_operations";
import type { WorkspaceStore } from "./workspace_store";

const StoreContext = createContext<WorkspaceStore | null>(null);
const RunsContext = createContext<RunOperations | null>(null);

// `runs` replaces the store's own run operations (tests pass ones over fake commands).
export function WorkspaceStoreProvider({ store, runs, children }: { store: WorkspaceStore; runs?: RunOperations; children: ReactNode }) {
  const inner = runs === undefined ? children : createElement(RunsContext.Provider, { value: runs }, children);
  return createElement(StoreContext.Provider, { value: store }, inner);
}

export interface WorkspaceStoreHandle {
  readonly state: WorkspaceSnapshot | null;
  readonly error: string;
  readonly saved: boolean;
  readonly historyErrors: Readonly<Record<string, string>>;
  readonly storedSettings: JsonObject | null;
  readonly summaryLoaded: boolean;
  readonly saveFailed: boolean;
  // Function-typed members: they never use `this`, so views may pass them around.
  readonly update: (transform: (snapshot: WorkspaceSnapshot) => WorkspaceSnapshot) => Promise<void>;
  readonly clearError: () => void;
  readonly ensureTaskReady: (taskId: string) => Promise<TaskRecord>;
  // Queues the current workspace again after a failed save.
  readonly retrySave: () => Promise<void>;
}

function use_store(): WorkspaceStore {
  const store = useContext(StoreContext);
  if (store === null) throw new Error("The workspace store needs a WorkspaceStoreProvider above it");
  return store;
}

export function use_workspace_store(): WorkspaceStoreHandle {
  const store = use_store();
  const view = useSyncExternalStore(store.subscribe, store.get_view);
  return useMemo(() => ({
    ...view,
    update: store.update,
    clearError: store.clear_error,
    ensureTaskReady: store.ensure_task_ready,
    retrySave: store.retry_save,
  }), [store, view]);
}

// Starting, steering and stopping runs, answering approvals and running plans:
// one set per store, shared by every view below its provider.
export function use_run_operations(): RunOperations {
  const given = useContext(RunsContext);
  const store = use_store();
  return given ?? run_operations_of(store);
}

export function use_notices(): readonly Notice[] {
  const { notices } = use_run_operations();
  return useSyncExternalStore(notices.subscribe, notices.get);
}
