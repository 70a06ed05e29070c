// The store's storage calls: natively through the workspace commands, with
// the event ledger limiting each incremental save; in the browser preview
// through local storage (preview_storage.ts).

import { EventNames, events_of_rows, type EventRows, type LiveTurn } from "../events";
import type { ChatMessage, RuntimeEvent, WorkspaceSnapshot } from "../state";
import { failure_text } from "../shell/native_bridge";
import type { WorkspaceCommands } from "../shell/workspace_commands";
import { walk_history } from "./history_pages";
import { DurableEventLedger } from "./ledger";
import { REPLY_TEXT_MISMATCH, with_grown_texts_copied, with_replies_marked } from "./reply_marks";

export interface WorkspaceStorage {
  // The stored workspace as it came, or null when none was ever saved.
  load_summary(): Promise<unknown>;
  // `on_page` sees each page's events in order while the next page is fetched.
  // Pages after the first are read once `due` settles.
  load_task_history(
    task_id: string, abort: AbortSignal, on_page?: (events: readonly RuntimeEvent[]) => void, due?: Promise<void>,
  ): Promise<RuntimeEvent[]>;
  save_snapshot_delta(snapshot: WorkspaceSnapshot): Promise<void>;
  load_trace_events(snapshot: WorkspaceSnapshot): Promise<RuntimeEvent[]>;
  active_runtime_turns(): Promise<LiveTurn[]>;
  subscribe_runtime_events(handler: (payload: unknown) => void): Promise<() => void>;
}

export { Cancelled } from "./history_pages";

export function desktop_storage(commands: WorkspaceCommands, ledger = new DurableEventLedger()): WorkspaceStorage {
  // Saves reach the native side one at a time, in the order they were made;
  // a failed save does not break the chain.
  let chain: Promise<unknown> = Promise.resolve();
  // Long replies the application could not rebuild from their events.
  const refused = new WeakSet<ChatMessage>();

  return {
    async load_summary() {
      const summary = await commands.load_workspace_summary();
      ledger.loaded(summary === null ? null : summary as WorkspaceSnapshot);
      return summary;
    },

    // The history as stored when loading began: the first page fixes the
    // boundary, the rest is read a few pages at a time (history_pages.ts).
    // Each page comes as rows, rebuilt into the events' compact form
    // (event_rows.ts, compact_events.ts).
    async load_task_history(task_id, abort, on_page, due) {
      const events: RuntimeEvent[] = [];
      const names = new EventNames();
      await walk_history<RuntimeEvent>(
        async (after, through) => {
          const page = await commands.load_task_event_rows(task_id, after, through);
          // The first page, whose bounds ask for the rest, is read at once.
          if (after >= 0 && due !== undefined) await due;
          return { events: events_of_rows(page as EventRows, names), through: page.through, next: page.next };
        },
        abort,
        (page) => {
          events.push(...page);
          on_page?.(page);
        },
      );
      ledger.remember_history(task_id, events);
      return events;
    },

    save_snapshot_delta(snapshot) {
      // Long replies go as marks (reply_marks.ts); when the application
      // cannot rebuild one, the same save goes again with them whole.
      const save = chain.then(async () => {
        const delta = ledger.prepare_delta(snapshot);
        const { delta: sent, marked } = with_replies_marked(delta, refused);
        try {
          await commands.save_state_delta(sent);
        } catch (error) {
          if (marked.length === 0 || failure_text(error) !== REPLY_TEXT_MISMATCH) throw error;
          for (const message of marked) refused.add(message);
          await commands.save_state_delta(with_grown_texts_copied(delta));
        }
        ledger.committed(snapshot);
      });
      chain = save.catch(() => undefined);
      return save;
    },

    async load_trace_events(snapshot) {
      const refs = [];
      const known: Record<string, string[]> = {};
      for (const task of snapshot.tasks) {
        if (task.demo === true) continue;
        known[task.id] = task.events.map((event) => event.id);
        for (const run of task.runs) {
          for (const member of run.members) refs.push({ taskId: task.id, runId: run.id, memberId: member.id });
        }
      }
      return commands.load_trace_events<RuntimeEvent>(refs, known);
    },

    active_runtime_turns: () => commands.active_runtime_turns(),

    async subscribe_runtime_events(handler) {
      const stop = await commands.listen_runtime_events(handler);
      return () => void stop().catch(() => undefined);
    },
  };
}
