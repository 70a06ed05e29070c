// The views' handle on the workspace store: the published view through
// useSyncExternalStore, and the store's operations.

import { createContext, createElement, useContext, useMemo, useSyncExternalStore, type ReactNode } from "react";
import type { JsonObject, TaskRecord, WorkspaceSnapshot } from "../state";
import type { WorkspaceStore } from "./workspace_store";

const StoreContext = createContext<WorkspaceStore | null>(null);

export function WorkspaceStoreProvider({ store, children }: { store: WorkspaceStore; children: ReactNode }) {
  return createElement(StoreContext.Provider, { value: store }, children);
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

export function use_workspace_store(): WorkspaceStoreHandle {
  const store = useContext(StoreContext);
  if (store === null) throw new Error("use_workspace_store needs a WorkspaceStoreProvider above it");
  const view = useSyncExternalStore(store.subscribe, store.get_view);
  return useMemo(() => ({
    ...view,
    update: store.update,
    clearError: store.clear_error,
    ensureTaskReady: store.ensure_task_ready,
    retrySave: store.retry_save,
  }), [store, view]);
}
