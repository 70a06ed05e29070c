// The store's storage calls: natively through the workspace commands, with
// the event ledger limiting each incremental save; in the browser preview
// through local storage (preview_storage.ts).

import { EventNames, events_of_rows, type EventRows, type LiveTurn } from "../events";
import type { ChatMessage, RuntimeEvent, WorkspaceSnapshot } from "../state";
import { grown_text_of } from "../text/grown_text";
import type { WorkspaceCommands } from "../shell/workspace_commands";
import { walk_history } from "./history_pages";
import { DurableEventLedger } from "./ledger";

export interface WorkspaceStorage {
  // The stored workspace as it came, or null when none was ever saved.
  load_summary(): Promise<unknown>;
  // `on_page` sees each page's events in order while the next page is fetched.
  load_task_history(task_id: string, abort: AbortSignal, on_page?: (events: readonly RuntimeEvent[]) => void): Promise<RuntimeEvent[]>;
  save_snapshot_delta(snapshot: WorkspaceSnapshot): Promise<void>;
  load_trace_events(snapshot: WorkspaceSnapshot): Promise<RuntimeEvent[]>;
  active_runtime_turns(): Promise<LiveTurn[]>;
  subscribe_runtime_events(handler: (payload: unknown) => void): Promise<() => void>;
}

export { Cancelled } from "./history_pages";

// The save with each finished message whose text grew by appending (a
// command-line agent's reply) carrying a copy of it: serialising the message's
// own text would have the engine make it one string, kept as long as the reply
// beside the pieces it grew by (megabytes for a long run); the copy goes with
// the save. A streaming reply is sent as it is: it goes only along with other
// news of its list.
function with_grown_texts_copied<T extends { readonly tasks: readonly object[] }>(delta: T): T {
  const copied = (message: ChatMessage): ChatMessage => {
    const grown = message.streaming === true ? undefined : grown_text_of(message);
    return grown === undefined ? message : { ...message, text: grown.copy() };
  };
  const tasks = delta.tasks.map((task) => {
    const messages = (task as { messages?: readonly ChatMessage[] }).messages;
    if (messages === undefined || !messages.some((message) => message.streaming !== true && grown_text_of(message) !== undefined)) return task;
    return { ...task, messages: messages.map(copied) };
  });
  return tasks.every((task, index) => task === delta.tasks[index]) ? delta : { ...delta, tasks };
}

export function desktop_storage(commands: WorkspaceCommands, ledger = new DurableEventLedger()): WorkspaceStorage {
  // Saves reach the native side one at a time, in the order they were made;
  // a failed save does not break the chain.
  let chain: Promise<unknown> = Promise.resolve();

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
    async load_task_history(task_id, abort, on_page) {
      const events: RuntimeEvent[] = [];
      const names = new EventNames();
      await walk_history<RuntimeEvent>(
        async (after, through) => {
          const page = await commands.load_task_event_rows(task_id, after, through);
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
      const save = chain.then(async () => {
        await commands.save_state_delta(with_grown_texts_copied(ledger.prepare_delta(snapshot)));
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
