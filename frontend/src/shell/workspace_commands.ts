// The workspace store's native commands and the runtime event stream. The
// records are typed by the store above; here they are plain JSON.

import type { NativeBridge } from "./native_bridge";

export interface EventPageAnswer<E> {
  readonly events: readonly E[];
  readonly through: number;
  readonly next: number | null;
}

// A history page as the page reads it: its events as rows, with the names
// the rows refer to (events/event_rows.ts).
export interface EventRowsAnswer {
  readonly rows: readonly unknown[];
  readonly names: readonly string[];
  readonly through: number;
  readonly next: number | null;
}

export interface TraceRefArgs {
  readonly taskId: string;
  readonly runId: string;
  readonly memberId: string;
}

export interface ActiveTurnAnswer {
  readonly runId: string;
  readonly memberId: string;
  readonly stopping: boolean;
}

export interface WorkspaceCommands {
  load_workspace_summary(): Promise<unknown>;
  load_task_event_rows(taskId: string, after: number, through: number | null): Promise<EventRowsAnswer>;
  save_state_delta(state: unknown): Promise<void>;
  load_trace_events<E>(refs: readonly TraceRefArgs[], knownEventIds: Readonly<Record<string, readonly string[]>> | null): Promise<E[]>;
  active_runtime_turns(): Promise<ActiveTurnAnswer[]>;
  // Resolves once listening; the result stops it.
  listen_runtime_events(handler: (payload: unknown) => void): Promise<() => Promise<void>>;
}

export function workspace_commands(bridge: NativeBridge): WorkspaceCommands {
  return {
    load_workspace_summary: () => bridge.invoke<unknown>("load_workspace_summary"),
    // The history is read a few pages at a time (store/history_pages.ts).
    load_task_event_rows: (taskId, after, through) =>
      bridge.invoke("load_task_event_page", { taskId, after, through, rows: true }, { packed: false }),
    save_state_delta: async (state) => {
      await bridge.invoke("save_state_delta", { state });
    },
    load_trace_events: (refs, knownEventIds) => bridge.invoke("load_trace_events", { refs, knownEventIds }),
    active_runtime_turns: () => bridge.invoke<ActiveTurnAnswer[]>("active_runtime_turns"),
    listen_runtime_events: (handler) => bridge.listen<unknown>("runtime-event", (event) => handler(event.payload)),
  };
}
