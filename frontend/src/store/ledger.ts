// Which events an incremental save has to carry. Stored events are immutable,
// so a save sends each task whole except for its events: only those the
// workspace database may not hold yet. An event counts as stored once a save
// that carried it was acknowledged, or once it came back from a history page.

import type { RuntimeEvent, TaskRecord, WorkspaceSnapshot } from "../state";

// A task the database holds as it is; only its place in the list is taken.
export interface UnchangedTask {
  readonly id: string;
  readonly unchanged: true;
}

export class DurableEventLedger {
  private acknowledged: WorkspaceSnapshot | null = null;
  private acknowledged_tasks = new Map<string, TaskRecord>();
  private durable_ids = new Map<string, Set<string>>();
  // Lists remembered but not yet indexed: a history's pages are only kept
  // while they arrive, and indexed by the save that first needs them.
  private unindexed: (readonly RuntimeEvent[])[] = [];

  // The summary as loaded (or none): it is what the database holds.
  loaded(snapshot: WorkspaceSnapshot | null): void {
    this.durable_ids.clear();
    this.unindexed = [];
    this.acknowledge(snapshot);
    for (const task of snapshot?.tasks ?? []) this.remember(task.events);
  }

  remember(events: readonly RuntimeEvent[]): void {
    if (events.length > 0) this.unindexed.push(events);
  }

  private index_remembered(): void {
    for (const events of this.unindexed) {
      for (const event of events) this.durable_set(event.taskId).add(event.id);
    }
    this.unindexed = [];
  }

  // The snapshot to send: every top-level key as it is, every task without
  // `historyPending` and with only the events that may not be stored yet.
  prepare(snapshot: WorkspaceSnapshot): WorkspaceSnapshot {
    this.index_remembered();
    const tasks = snapshot.tasks.map((task): TaskRecord => {
      const stored: TaskRecord = { ...task, events: this.unsent_events(task) };
      delete (stored as { historyPending?: boolean }).historyPending;
      return stored;
    });
    return { ...snapshot, tasks };
  }

  // `prepare`'s snapshot with every task that is the very record acknowledged
  // last named by its id alone: the database keeps it as it is, so a save
  // does not carry a long reply's messages again for every later change.
  prepare_delta(snapshot: WorkspaceSnapshot): Omit<WorkspaceSnapshot, "tasks"> & { tasks: readonly (TaskRecord | UnchangedTask)[] } {
    const prepared = this.prepare(snapshot);
    const tasks = snapshot.tasks.map((task, index) => (this.acknowledged_tasks.get(task.id) === task
      ? { id: task.id, unchanged: true as const }
      : prepared.tasks[index]));
    return { ...prepared, tasks };
  }

  // Called with the very snapshot that was prepared, once the save succeeded.
  committed(snapshot: WorkspaceSnapshot): void {
    const previous = this.acknowledged_tasks;
    this.index_remembered();
    this.acknowledge(snapshot);
    for (const id of this.durable_ids.keys()) {
      if (!this.acknowledged_tasks.has(id)) this.durable_ids.delete(id);
    }
    for (const task of snapshot.tasks) {
      // A list acknowledged before was remembered then.
      if (previous.get(task.id)?.events !== task.events) this.remember(task.events);
    }
  }

  private acknowledge(snapshot: WorkspaceSnapshot | null): void {
    this.acknowledged = snapshot;
    this.acknowledged_tasks = new Map((snapshot?.tasks ?? []).map((task) => [task.id, task]));
  }

  private durable_set(task_id: string): Set<string> {
    let set = this.durable_ids.get(task_id);
    if (set === undefined) {
      set = new Set();
      this.durable_ids.set(task_id, set);
    }
    return set;
  }

  private unsent_events(task: TaskRecord): readonly RuntimeEvent[] {
    const durable = this.durable_ids.get(task.id);
    const is_new = (event: RuntimeEvent) => durable === undefined || !durable.has(event.id);
    const acked = this.acknowledged === null ? undefined : this.acknowledged_tasks.get(task.id);
    if (acked === undefined) return task.events.filter(is_new);
    if (acked.events === task.events) return [];
    const prefix = acked.events;
    const extends_acked = prefix.length <= task.events.length && prefix.every((event, index) => task.events[index] === event);
    if (extends_acked) return task.events.slice(prefix.length).filter(is_new);
    const acked_ids = new Set(prefix.map((event) => event.id));
    return task.events.filter((event) => !acked_ids.has(event.id) && is_new(event));
  }
}
