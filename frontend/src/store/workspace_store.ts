// The page's one owner of the workspace. It loads the workspace at start-up,
// publishes it to the views, applies every change through `update`, saves after
// every change through a queue that never runs two saves at once, routes the
// runtime event stream into the snapshot and loads a task's history on demand.
//
// Transforms run here, never inside React state updaters (strict mode runs
// those twice). The page runs on one thread: steps interleave only where they
// wait for a native call, and `update` always applies to the newest snapshot.

import {
  apply_runtime_events, HistoryOutputBuilder, merge_trace_events, reconcile_active_turns, type LiveTurn,
} from "../events";
import { settle_plan_steps } from "../tasks/settle_plan_steps";
import {
  assign, is_json_object, map_shared, type JsonObject, type RuntimeEvent, type TaskRecord, type WorkspaceSnapshot,
} from "../state";
import { build_demo_snapshot } from "../tasks/builders";
import { normalize_snapshot, orchestrations_stopped_by_load } from "../tasks/normalize";
import { failure_text } from "../shell/native_bridge";
import type { Notification } from "../notifications";
import { after_next_paint, frame_painted, frame_room } from "./after_paint";
import { Cancelled, type WorkspaceStorage } from "./storage";
import { type BothTexts, type Language, pick_text, Refusal } from "../text/both_texts";

// The page passes the notification rules and the native sender; without
// them (tests, tools) a change notifies nobody.
export interface NotificationHook {
  notify_state_changes(before: WorkspaceSnapshot, after: WorkspaceSnapshot): readonly Notification[];
  send_native_notification(notification: Notification): Promise<void>;
}

const silent: NotificationHook = {
  notify_state_changes: () => [],
  send_native_notification: () => Promise.resolve(),
};

export interface StoreOptions {
  readonly storage: WorkspaceStorage;
  // The interface language, for the demo workspace's texts (its stored
  // descriptions and titles) and for the store's own messages.
  readonly language: () => Language;
  // The language a first-run workspace is written in (no preference is
  // stored yet, so the system's); the interface language when absent.
  readonly demo_language?: () => Promise<Language>;
  readonly notifications?: NotificationHook;
}

// What the views read; a new object whenever any of it changes.
export interface StoreView {
  readonly state: WorkspaceSnapshot | null;
  readonly error: string;
  readonly saved: boolean;
  readonly historyErrors: Readonly<Record<string, string>>;
  // The stored settings as the summary held them (language, theme, font
  // apply before the workspace is published); null when none were stored.
  readonly storedSettings: JsonObject | null;
  readonly summaryLoaded: boolean;
  // The error is a failed save, which "Retry" queues again.
  readonly saveFailed: boolean;
  // Tasks whose plan ran when the workspace was stored and was stopped by
  // loading it, until the plan panel has said so.
  readonly plansStoppedOnLoad: readonly string[];
}

interface Waiter {
  readonly revision: number;
  resolve(): void;
  reject(error: unknown): void;
}

const texts = {
  not_loaded: { zh: "应用尚未加载完成", en: "The app has not loaded yet" },
  task_gone: { zh: "任务已不存在", en: "The task no longer exists" },
  save_failed: { zh: "保存失败：{error}", en: "Save failed: {error}" },
  load_failed: { zh: "无法加载本地数据：{error}", en: "Could not load local data: {error}" },
} satisfies Record<string, BothTexts>;

// Live events wait this long and are applied together: a member streaming
// many events a frame then costs one copy of its task's event list per batch,
// not per event, and the views, which draw once a frame, show no later.
const LIVE_EVENT_BATCH_MS = 16;
// A task of tens of thousands of events waits longer, up to a few frames: a
// copy of its list costs about as much as the rest of the batch together,
// and its stream then shows a few frames later rather than costing a copy a frame.
const LONG_LIST_BATCH_MS = 64;
const EVENTS_PER_BATCH_MS = 400;

function live_batch_ms(task: TaskRecord | undefined): number {
  const events = task?.events.length ?? 0;
  return Math.min(LONG_LIST_BATCH_MS, Math.max(LIVE_EVENT_BATCH_MS, Math.round(events / EVENTS_PER_BATCH_MS)));
}

// A change that only adds live output is saved at most this late: a save
// carries every message of the task once a reply ends (a long task's hundreds
// of them), and the events are kept by the native side's traces meanwhile,
// which a reload reads back.
const LIVE_OUTPUT_SAVE_MS = 1000;

// When a change's save begins: at once, once the views have rendered it and
// the frame showing it is painted, or with the next paced save of live output.
type SaveStart = "now" | "after_paint" | "paced";
// A task just made ready is drawn over two frames: its conversation's rows,
// then the replies in view parsed and measured. Its save (megabytes to
// serialise for a long history) waits for both.
const SETTLING_FRAMES = 2;

function settle_every_task(snapshot: WorkspaceSnapshot): WorkspaceSnapshot {
  return assign(snapshot, { tasks: map_shared(snapshot.tasks, settle_plan_steps) });
}

function running_without_turn(task: TaskRecord, live: ReadonlySet<string>): boolean {
  return task.runs.some((run) => run.members.some((member) => member.status === "running" && !live.has(turn_key(run.id, member.id))));
}

function turn_key(run_id: string, member_id: string): string {
  return `${run_id}\u0000${member_id}`;
}

function has_running_member(task: TaskRecord): boolean {
  return task.runs.some((run) => run.members.some((member) => member.status === "running"));
}

// A task whose history has loaded: its stored events, then the events read
// back or held meanwhile, the runs' statuses and derived messages rebuilt from
// them (the outputs already parsed page by page), its plan steps settled.
function ready_from_history(
  snapshot: WorkspaceSnapshot, task: TaskRecord, events: RuntimeEvent[], outputs: HistoryOutputBuilder,
  later: readonly RuntimeEvent[], live: readonly LiveTurn[],
): TaskRecord {
  const present: Record<string, unknown> = { ...task, events };
  delete present.historyPending;
  outputs.seed(present as unknown as TaskRecord);
  const alone = assign(snapshot, { tasks: [present as unknown as TaskRecord] });
  return settle_plan_steps(reconcile_active_turns(merge_trace_events(alone, later), live).tasks[0]);
}

function replace_task(snapshot: WorkspaceSnapshot, task_id: string, task: TaskRecord): WorkspaceSnapshot {
  const index = snapshot.tasks.findIndex((candidate) => candidate.id === task_id);
  if (index < 0) throw new Refusal(texts.task_gone);
  const tasks = snapshot.tasks.slice();
  tasks[index] = task;
  return assign(snapshot, { tasks });
}

function is_runtime_event(payload: unknown): payload is RuntimeEvent {
  return is_json_object(payload) && typeof payload.id === "string" && typeof payload.taskId === "string"
    && typeof payload.runId === "string" && typeof payload.memberId === "string";
}

// Makes ready what a view draws first of a task whose history was read, before
// it is drawn; settles once it is (a failure counts as nothing made ready).
export type HistoryPreparer = (task: TaskRecord) => Promise<void>;

export class WorkspaceStore {
  private readonly storage: WorkspaceStorage;
  private readonly notifications: NotificationHook;
  private current: WorkspaceSnapshot | null = null;
  private published = false;
  private revision = 0;
  private pending_save: { snapshot: WorkspaceSnapshot; revision: number } | null = null;
  private pending_paced = false;
  private paced_timer: ReturnType<typeof setTimeout> | null = null;
  private waiters: Waiter[] = [];
  private draining = false;
  // The error came from a save: it stays until a save of the latest revision succeeds.
  private save_error = false;
  private drained: (() => void)[] = [];
  private readonly history_loads = new Map<string, Promise<TaskRecord>>();
  private readonly queued_events = new Map<string, RuntimeEvent[]>();
  // Tasks drawn from their history while its trace events are read back.
  private readonly settling = new Set<string>();
  private readonly history_preparers = new Set<HistoryPreparer>();
  private readonly live_events: RuntimeEvent[] = [];
  private live_timer: ReturnType<typeof setTimeout> | null = null;
  private readonly abort = new AbortController();
  private unsubscribe: (() => void) | null = null;
  private readonly listeners = new Set<() => void>();
  private view: StoreView = {
    state: null, error: "", saved: true, historyErrors: {}, storedSettings: null, summaryLoaded: false, saveFailed: false,
    plansStoppedOnLoad: [],
  };

  constructor(private readonly options: StoreOptions) {
    this.storage = options.storage;
    this.notifications = options.notifications ?? silent;
  }

  // For useSyncExternalStore.
  readonly subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  readonly get_view = (): StoreView => this.view;

  // Adds a step run before a loaded history is drawn; gives its removal.
  readonly prepare_histories_with = (prepare: HistoryPreparer): (() => void) => {
    this.history_preparers.add(prepare);
    return () => this.history_preparers.delete(prepare);
  };

  private publish(patch: Partial<StoreView>): void {
    const next = assign(this.view, patch);
    if (next === this.view) return;
    this.view = next;
    for (const listener of this.listeners) listener();
  }

  private text(which: BothTexts, error?: unknown): string {
    const template = pick_text(which, this.options.language());
    return error === undefined ? template : template.replace("{error}", this.error_text(error));
  }

  private error_text(error: unknown): string {
    return error instanceof Refusal ? pick_text(error.texts, this.options.language()) : failure_text(error);
  }

  private refusal(which: BothTexts): Refusal {
    return new Refusal(which);
  }

  // ---- changes and the save queue ----

  readonly update = (transform: (snapshot: WorkspaceSnapshot) => WorkspaceSnapshot): Promise<void> => {
    try {
      return this.apply(transform);
    } catch (error) {
      return Promise.reject(error);
    }
  };

  // Applies the transform at once; throws what the transform throws. Its save
  // begins as `start` says. A change that only completes one already shown
  // (a task made again once its traces are in) notifies of nothing.
  private apply(transform: (snapshot: WorkspaceSnapshot) => WorkspaceSnapshot, start: SaveStart = "now", notify = true): Promise<void> {
    const before = this.current;
    if (before === null) throw this.refusal(texts.not_loaded);
    const after = transform(before);
    if (after === before) return Promise.resolve();
    const notes = notify ? this.notifications.notify_state_changes(before, after) : [];
    this.current = after;
    // A task made active has its history asked for at once, not once its
    // frame is drawn: the request is under way while the views render.
    if (after.activeTaskId !== before.activeTaskId && after.activeTaskId !== undefined) this.prepare_active(after.activeTaskId);
    // The new workspace and the unsaved flag reach the views in one publish.
    const saved = this.queue_save(after, start, this.published ? { state: after } : {});
    if (notes.length === 0) return saved;
    return saved.then(() => {
      for (const note of notes) {
        this.notifications.send_native_notification(note).catch((error: unknown) => {
          console.error("Could not send native notification: ", error);
        });
      }
    });
  }

  private queue_save(snapshot: WorkspaceSnapshot, start: SaveStart = "now", published: Partial<StoreView> = {}): Promise<void> {
    this.revision += 1;
    const revision = this.revision;
    // The save waits for its time only while every change it holds is live output.
    this.pending_paced = start === "paced" && (this.pending_save === null || this.pending_paced);
    this.pending_save = { snapshot, revision };
    const done = new Promise<void>((resolve, reject) => this.waiters.push({ revision, resolve, reject }));
    this.publish({ ...published, saved: false });
    if (start === "after_paint") after_next_paint(() => this.start_drain(), SETTLING_FRAMES);
    else if (start === "now") this.start_drain();
    else this.paced_timer ??= setTimeout(() => {
      this.paced_timer = null;
      this.pending_paced = false;
      this.start_drain();
    }, LIVE_OUTPUT_SAVE_MS);
    return done;
  }

  // A later change may have started the drain (or saved) meanwhile.
  private start_drain(): void {
    if (!this.draining && this.due_save()) void this.drain();
  }

  // A save waits, unless it holds more than live output or a flush waits for it.
  private due_save(): boolean {
    return this.pending_save !== null && (!this.pending_paced || this.drained.length > 0);
  }

  private async drain(): Promise<void> {
    this.draining = true;
    while (this.pending_save !== null && this.due_save()) {
      const { snapshot, revision } = this.pending_save;
      this.pending_save = null;
      let failure: { error: unknown } | null = null;
      try {
        await this.storage.save_snapshot_delta(snapshot);
      } catch (error) {
        failure = { error };
      }
      const answered = this.waiters.filter((waiter) => waiter.revision <= revision);
      this.waiters = this.waiters.filter((waiter) => waiter.revision > revision);
      if (failure === null) {
        for (const waiter of answered) waiter.resolve();
        if (revision === this.revision) {
          const clears = this.save_error;
          this.save_error = false;
          this.publish(clears ? { saved: true, error: "", saveFailed: false } : { saved: true });
        }
      } else {
        for (const waiter of answered) waiter.reject(failure.error);
        this.save_error = true;
        this.publish({ error: this.text(texts.save_failed, failure.error), saveFailed: true });
      }
    }
    this.draining = false;
    for (const resolve of this.drained.splice(0)) resolve();
  }

  // Queues the current workspace again after a failed save ("Retry").
  readonly retry_save = (): Promise<void> => {
    if (this.current === null) return Promise.reject(this.refusal(texts.not_loaded));
    return this.queue_save(this.current);
  };

  // Settles once nothing waits to be saved. The window's exit sequence awaits
  // it so that the last change is stored before the application ends; an
  // unsaved workspace after a failed save is tried once more.
  readonly flush = async (): Promise<void> => {
    this.apply_live_events();
    if (this.current !== null && !this.view.saved && !this.draining && this.pending_save === null) {
      await this.retry_save().catch(() => undefined);
    }
    if (!this.draining && this.pending_save === null) return;
    const drained = new Promise<void>((resolve) => this.drained.push(resolve));
    this.start_drain();
    await drained;
  };

  readonly clear_error = (): void => {
    this.save_error = false;
    this.publish({ error: "", saveFailed: false });
  };

  // ---- history ----

  readonly ensure_task_ready = (task_id: string): Promise<TaskRecord> => {
    const loading = this.history_loads.get(task_id);
    if (loading !== undefined) return loading;
    const task = this.current?.tasks.find((candidate) => candidate.id === task_id);
    if (task === undefined) return Promise.reject(this.refusal(texts.task_gone));
    if (task.historyPending !== true) return Promise.resolve(task);
    this.set_history_error(task_id, undefined);
    const load = this.load_history(task_id);
    this.history_loads.set(task_id, load);
    load.then(
      () => this.history_loads.delete(task_id),
      (error: unknown) => {
        if (error instanceof Cancelled) return;
        this.history_loads.delete(task_id);
        this.set_history_error(task_id, this.error_text(error));
      },
    );
    return load;
  };

  private prepare_active(task_id: string): void {
    if (this.current?.tasks.find((candidate) => candidate.id === task_id)?.historyPending !== true) return;
    this.ensure_task_ready(task_id).catch(() => undefined);
  }

  private find_task(task_id: string): TaskRecord {
    const task = this.current?.tasks.find((candidate) => candidate.id === task_id);
    if (task === undefined) throw this.refusal(texts.task_gone);
    return task;
  }

  private async load_history(task_id: string): Promise<TaskRecord> {
    const signal = this.abort.signal;
    // The task's frame (asked for as it was opened, before it is drawn) is
    // painted before its history is drawn into it: a short history read back
    // before that frame was drawn held both in one frame.
    const outline_painted = frame_painted();
    // The pages answered meanwhile wait for that paint too, and for the frame
    // after it when the paint took most of its own: read right after it, a
    // thousand events held that frame past 50 ms.
    const pages_due = outline_painted.then(frame_room);
    const outputs = new HistoryOutputBuilder(this.find_task(task_id));
    // The live turns are asked with the first page: their short answer is in
    // before the history is, instead of a round trip after it. A turn cannot
    // begin meanwhile, since a run waits for its task to be ready, and one
    // that ends sends its events, which are queued and merged after the history.
    const live_read = this.storage.active_runtime_turns();
    live_read.catch(() => undefined);
    const events = await this.storage.load_task_history(task_id, signal, (page) => outputs.feed(page), pages_due);
    const loaded = assign(this.current!, { tasks: [{ ...this.find_task(task_id), events }] });
    const live = await live_read;
    await outline_painted;
    if (signal.aborted) throw new Cancelled();
    let base = this.find_task(task_id);
    let queued = (this.queued_events.get(task_id) ?? []).slice();
    let guess = ready_from_history(this.current!, base, events, outputs, queued, live);
    // What the views draw first of the task is made ready in frames of its
    // own (a long reply's end parsed), so that the frame drawing the history
    // only lays it out; the task made again if it changed meanwhile.
    if (this.history_preparers.size > 0) {
      await Promise.all([...this.history_preparers].map((prepare) => prepare(guess).catch(() => undefined)));
      if (signal.aborted) throw new Cancelled();
      const now_queued = this.queued_events.get(task_id) ?? [];
      if (this.find_task(task_id) !== base || now_queued.length !== queued.length) {
        base = this.find_task(task_id);
        queued = now_queued.slice();
        guess = ready_from_history(this.current!, base, events, outputs, queued, live);
      }
    }
    // The traces are read once the task is drawn, as if they held nothing new,
    // as they seldom do: the request lists every stored event id, a long
    // history's tens of thousands, which need not hold back the first frame.
    // Its events are still queued and its callers still wait until they are
    // in; then the task is made again from its history when they held
    // something or events came meanwhile, so every event is merged before the
    // active turns are reconciled, in the same order as without the guess.
    const traces_read = new Promise<RuntimeEvent[]>((resolve, reject) => {
      after_next_paint(() => void this.storage.load_trace_events(loaded).then(resolve, reject));
    });
    traces_read.catch(() => undefined);
    this.settling.add(task_id);
    let traces: RuntimeEvent[];
    try {
      // The save carries the whole task with every message derived from its
      // history (tens of megabytes for a long one): it waits until the task
      // has been drawn.
      this.apply((snapshot) => replace_task(snapshot, task_id, guess), "after_paint").catch(() => undefined);
      try {
        traces = await traces_read;
      } catch (error) {
        // As if no guess had been made: the task waits for its history again.
        if (!signal.aborted && this.current?.tasks.find((candidate) => candidate.id === task_id) === guess) {
          this.apply((snapshot) => replace_task(snapshot, task_id, base)).catch(() => undefined);
        }
        throw error;
      }
      if (signal.aborted) throw new Cancelled();
      const now_queued = this.queued_events.get(task_id) ?? [];
      if (traces.length > 0 || now_queued.length !== queued.length) {
        const saved = this.apply((snapshot) => {
          const task = snapshot.tasks.find((candidate) => candidate.id === task_id);
          if (task === undefined) throw this.refusal(texts.task_gone);
          const from = task === guess ? base : task;
          return replace_task(snapshot, task_id, ready_from_history(snapshot, from, events, outputs, [...traces, ...now_queued], live));
        }, "after_paint", false);
        saved.catch(() => undefined);
      }
    } finally {
      this.settling.delete(task_id);
    }
    this.queued_events.delete(task_id);
    return this.find_task(task_id);
  }

  private set_history_error(task_id: string, text: string | undefined): void {
    const errors = this.view.historyErrors;
    if (errors[task_id] === text) return;
    const next: Record<string, string> = { ...errors };
    if (text === undefined) delete next[task_id];
    else next[task_id] = text;
    this.publish({ historyErrors: next });
  }

  // ---- runtime events ----

  private route(payload: unknown): void {
    if (this.current === null || !is_runtime_event(payload)) return;
    const event = payload;
    const task = this.current.tasks.find((candidate) => candidate.id === event.taskId);
    if (task !== undefined && (task.historyPending === true || this.settling.has(task.id))) {
      const queue = this.queued_events.get(task.id) ?? [];
      queue.push(event);
      this.queued_events.set(task.id, queue);
      this.ensure_task_ready(task.id).catch(() => undefined);
      return;
    }
    this.live_events.push(event);
    this.live_timer ??= setTimeout(() => this.apply_live_events(), live_batch_ms(task));
  }

  // The live events that came since the last batch, in order. The event's
  // task has its plan steps settled as the event is applied; every other
  // task is as settled as it was.
  private apply_live_events(): void {
    if (this.live_timer !== null) clearTimeout(this.live_timer);
    this.live_timer = null;
    const events = this.live_events.splice(0);
    if (events.length === 0 || this.current === null) return;
    try {
      this.apply((snapshot) => apply_runtime_events(snapshot, events), "paced").catch(() => undefined);
    } catch {
      // Nothing is loaded any more.
    }
  }

  // ---- start-up and teardown ----

  async start(): Promise<void> {
    const signal = this.abort.signal;
    const check = () => {
      if (signal.aborted) throw new Cancelled();
    };
    try {
      const summary = await this.storage.load_summary();
      check();
      const settings = is_json_object(summary) && is_json_object(summary.settings) ? summary.settings : null;
      this.publish({ storedSettings: settings, summaryLoaded: true });
      let working: WorkspaceSnapshot;
      if (summary === null) {
        const language = this.options.demo_language === undefined ? this.options.language() : await this.options.demo_language();
        check();
        working = build_demo_snapshot(language);
      } else {
        working = normalize_snapshot(summary);
      }
      const settled = summary !== null && !working.tasks.some((task) => task.historyPending === true);
      if (settled) {
        working = merge_trace_events(working, await this.storage.load_trace_events(working));
        check();
      }
      this.current = working;
      const unsubscribe = await this.storage.subscribe_runtime_events((payload) => this.route(payload));
      if (signal.aborted) {
        unsubscribe();
        throw new Cancelled();
      }
      this.unsubscribe = unsubscribe;
      const live: LiveTurn[] = await this.storage.active_runtime_turns();
      check();
      if (settled) {
        const live_keys = new Set(live.map((turn) => turn_key(turn.runId, turn.memberId)));
        const stale = this.current.tasks.filter((task) => task.demo !== true && running_without_turn(task, live_keys));
        if (stale.length > 0) {
          const traces = await this.storage.load_trace_events(assign(this.current, { tasks: stale }));
          check();
          this.current = merge_trace_events(this.current, traces);
        }
        this.current = settle_every_task(normalize_snapshot(reconcile_active_turns(this.current, live)));
      }
      // The demo, and whatever loading changed, is stored before it is shown.
      if (this.current !== summary) await this.queue_save(this.current);
      check();
      this.published = true;
      this.publish({ state: this.current, plansStoppedOnLoad: orchestrations_stopped_by_load(summary) });
      for (const task of this.current.tasks) {
        if (task.historyPending === true && has_running_member(task)) this.ensure_task_ready(task.id).catch(() => undefined);
      }
    } catch (error) {
      if (error instanceof Cancelled || signal.aborted) return;
      // Unloaded: nothing is shown, changed or saved; only a reload retries.
      this.current = null;
      this.unsubscribe?.();
      this.unsubscribe = null;
      this.save_error = false;
      this.publish({ error: this.text(texts.load_failed, error), summaryLoaded: true, saveFailed: false });
    }
  }

  // The plan panel has said that the task's plan was stopped by loading.
  readonly forget_plan_stopped_on_load = (task_id: string): void => {
    const kept = this.view.plansStoppedOnLoad.filter((id) => id !== task_id);
    if (kept.length !== this.view.plansStoppedOnLoad.length) this.publish({ plansStoppedOnLoad: kept });
  };

  dispose(): void {
    this.abort.abort();
    this.history_loads.clear();
    this.queued_events.clear();
    this.settling.clear();
    if (this.live_timer !== null) clearTimeout(this.live_timer);
    this.live_timer = null;
    if (this.paced_timer !== null) clearTimeout(this.paced_timer);
    this.paced_timer = null;
    this.live_events.length = 0;
    this.published = false;
    this.unsubscribe?.();
    this.unsubscribe = null;
  }
}
