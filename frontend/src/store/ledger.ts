// Which events an incremental save has to carry. Stored events are immutable,
// so a save sends each task whole except for its events: only those the
// workspace database may not hold yet. An event counts as stored once a save
// that carried it was acknowledged, or once it came back from a history page.
// The list a save acknowledged last is known stored as a whole (its ids are
// looked up in the list's own index); only the ids of events an acknowledged
// list left behind are kept apart, so a long streaming run keeps no set of
// its saved ids.
// A task's collections (messages, runs, artifacts) the database already
// holds are named instead of sent, and so is a message list whose only news
// is a streaming reply: its text is in the events the save carries, and the
// reply is rebuilt from them when the task is loaded again.

import {
  holds_event_id, is_runtime_message, starts_with_events, type ChatMessage, type EventList, type RuntimeEvent, type TaskRecord, type WorkspaceSnapshot,
} from "../state";

// A task the database holds as it is; only its place in the list is taken.
export interface UnchangedTask {
  readonly id: string;
  readonly unchanged: true;
}

const COLLECTIONS = ["messages", "runs", "artifacts"] as const;
type Collection = (typeof COLLECTIONS)[number];
type StoredCollections = Partial<Record<Collection, readonly unknown[]>>;

// A task sent with the collections the database keeps as they are.
export type DeltaTask = Omit<TaskRecord, Collection> & Partial<Pick<TaskRecord, Collection>> & {
  readonly unchangedCollections?: readonly Collection[];
};

function collections_of(task: TaskRecord): StoredCollections {
  const stored: StoredCollections = {};
  for (const name of COLLECTIONS) {
    const value = task[name];
    if (Array.isArray(value)) stored[name] = value;
  }
  return stored;
}

// A reply still streaming is rebuilt from its task's events when it is loaded.
function rebuilt_on_load(message: ChatMessage): boolean {
  return message.streaming === true && is_runtime_message(message);
}

// The two lists hold the very same messages once the streaming replies are left out.
function same_but_streaming(stored: readonly ChatMessage[], current: readonly ChatMessage[]): boolean {
  let at = 0;
  for (const message of current) {
    if (rebuilt_on_load(message)) continue;
    while (at < stored.length && rebuilt_on_load(stored[at])) at += 1;
    if (stored[at] !== message) return false;
    at += 1;
  }
  while (at < stored.length && rebuilt_on_load(stored[at])) at += 1;
  return at === stored.length;
}

export class DurableEventLedger {
  private acknowledged: WorkspaceSnapshot | null = null;
  private acknowledged_tasks = new Map<string, TaskRecord>();
  // The collections the database holds for each task, as last sent or loaded.
  private stored_collections = new Map<string, StoredCollections>();
  // What the save in flight sends of each task's collections.
  private sending = new Map<string, StoredCollections>();
  // The ids of stored events that each task's acknowledged list does not hold.
  private left_behind = new Map<string, Set<string>>();
  // Each task's history as it was loaded, stored as a whole: a list that
  // extends it sends only what follows it, without a hundred thousand ids
  // indexed one by one on the first save after a long history is read.
  private histories = new Map<string, EventList>();

  // The summary as loaded (or none): it is what the database holds.
  loaded(snapshot: WorkspaceSnapshot | null): void {
    this.left_behind.clear();
    this.histories.clear();
    this.acknowledge(snapshot);
    this.stored_collections = new Map((snapshot?.tasks ?? []).map((task) => [task.id, collections_of(task)]));
  }

  // Events the database holds besides its tasks' acknowledged lists.
  remember(events: EventList): void {
    for (const event of events) this.left_behind_of(event.taskId).add(event.id);
  }

  // The task's whole stored history, as read back page by page.
  remember_history(task_id: string, events: EventList): void {
    this.histories.set(task_id, events);
  }

  // How much of the front of `events` is the task's loaded history.
  private history_length(task_id: string, events: EventList): number {
    const history = this.histories.get(task_id);
    return history !== undefined && starts_with_events(events, history) ? history.length : 0;
  }

  // The snapshot to send: every top-level key as it is, every task without
  // `historyPending` and with only the events that may not be stored yet.
  prepare(snapshot: WorkspaceSnapshot): WorkspaceSnapshot {
    return { ...snapshot, tasks: snapshot.tasks.map((task) => this.prepared_task(task)) };
  }

  private prepared_task(task: TaskRecord): TaskRecord {
    const stored: TaskRecord = { ...task, events: this.unsent_events(task) };
    delete (stored as { historyPending?: boolean }).historyPending;
    return stored;
  }

  // `prepare`'s snapshot with every task that is the very record acknowledged
  // last named by its id alone: the database keeps it as it is, so a save
  // does not carry a long reply's messages again for every later change.
  // A changed task leaves out each collection the database already holds.
  prepare_delta(snapshot: WorkspaceSnapshot): Omit<WorkspaceSnapshot, "tasks"> & { tasks: readonly (DeltaTask | UnchangedTask)[] } {
    // Only a changed task is copied: a draft edit in a workspace of hundreds
    // of tasks builds one record, not hundreds.
    this.sending = new Map();
    const tasks = snapshot.tasks.map((task) => (this.acknowledged_tasks.get(task.id) === task
      ? { id: task.id, unchanged: true as const }
      : this.without_stored_collections(this.prepared_task(task))));
    return { ...snapshot, tasks };
  }

  private without_stored_collections(task: TaskRecord): DeltaTask {
    const stored = this.stored_collections.get(task.id);
    const sent = collections_of(task);
    this.sending.set(task.id, sent);
    if (stored === undefined) return task;
    const kept: Collection[] = [];
    for (const name of COLLECTIONS) {
      const held = stored[name];
      const value = sent[name];
      if (held === undefined || value === undefined) continue;
      if (held !== value && !(name === "messages" && same_but_streaming(held as readonly ChatMessage[], task.messages))) continue;
      kept.push(name);
      sent[name] = held;
    }
    if (kept.length === 0) return task;
    const delta: { -readonly [key in keyof DeltaTask]: DeltaTask[key] } = { ...task, unchangedCollections: kept };
    for (const name of kept) delete delta[name];
    return delta;
  }

  // Called with the very snapshot that was prepared, once the save succeeded.
  committed(snapshot: WorkspaceSnapshot): void {
    const previous = this.acknowledged_tasks;
    this.acknowledge(snapshot);
    for (const [id, sent] of this.sending) this.stored_collections.set(id, sent);
    this.sending = new Map();
    for (const id of this.left_behind.keys()) {
      if (!this.acknowledged_tasks.has(id)) this.left_behind.delete(id);
    }
    for (const id of this.histories.keys()) {
      if (!this.acknowledged_tasks.has(id)) this.histories.delete(id);
    }
    for (const id of this.stored_collections.keys()) {
      if (!this.acknowledged_tasks.has(id)) this.stored_collections.delete(id);
    }
    for (const task of snapshot.tasks) {
      // The list acknowledged now is stored as a whole. A list that extends
      // the one acknowledged before holds every event that one held (a live
      // event's list is known to at once); the events of one that does not
      // are remembered where the new list does not hold them.
      const before = previous.get(task.id)?.events;
      if (before === undefined || starts_with_events(task.events, before)) continue;
      for (const event of before) if (!holds_event_id(task.events, event.id)) this.left_behind_of(task.id).add(event.id);
    }
  }

  private acknowledge(snapshot: WorkspaceSnapshot | null): void {
    this.acknowledged = snapshot;
    this.acknowledged_tasks = new Map((snapshot?.tasks ?? []).map((task) => [task.id, task]));
  }

  private left_behind_of(task_id: string): Set<string> {
    let set = this.left_behind.get(task_id);
    if (set === undefined) {
      set = new Set();
      this.left_behind.set(task_id, set);
    }
    return set;
  }

  private unsent_events(task: TaskRecord): readonly RuntimeEvent[] {
    const acked = this.acknowledged === null ? undefined : this.acknowledged_tasks.get(task.id)?.events;
    if (acked === task.events) return [];
    const left_behind = this.left_behind.get(task.id);
    const history = this.histories.get(task.id);
    const loaded = this.history_length(task.id, task.events);
    // A list that left its loaded history behind is checked against it id by id.
    const history_ids = history !== undefined && loaded === 0 && history.length > 0 ? new Set(history.map((event) => event.id)) : undefined;
    const is_new = (event: RuntimeEvent) => (acked === undefined || !holds_event_id(acked, event.id))
      && left_behind?.has(event.id) !== true && history_ids?.has(event.id) !== true;
    const from = acked !== undefined && starts_with_events(task.events, acked) ? Math.max(acked.length, loaded) : loaded;
    return task.events.slice(from).filter(is_new);
  }
}
