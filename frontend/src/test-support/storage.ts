// A scripted storage for the store's tests: every call is logged, and saves
// can be held open to see what the queue does meanwhile.

import type { LiveTurn } from "../events";
import type { RuntimeEvent, WorkspaceSnapshot } from "../state";
import type { WorkspaceStorage } from "../store/storage";

export interface Deferred<T> {
  promise: Promise<T>;
  resolve(value: T): void;
  reject(error: unknown): void;
}

export function deferred<T = void>(): Deferred<T> {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((ok, fail) => {
    resolve = ok;
    reject = fail;
  });
  return { promise, resolve, reject };
}

export class FakeStorage implements WorkspaceStorage {
  summary: unknown = null;
  history = new Map<string, RuntimeEvent[]>();
  traces: RuntimeEvent[] = [];
  live: LiveTurn[] = [];
  saves: WorkspaceSnapshot[] = [];
  in_flight = 0;
  most_in_flight = 0;
  history_calls: string[] = [];
  // Saves wait for these when set, one per call in order.
  held: Deferred<void>[] | null = null;
  history_gate: Deferred<void> | null = null;
  trace_gate: Deferred<void> | null = null;
  handler: ((payload: unknown) => void) | null = null;

  load_summary() {
    return Promise.resolve(this.summary);
  }

  async load_task_history(task_id: string) {
    this.history_calls.push(task_id);
    if (this.history_gate !== null) await this.history_gate.promise;
    return this.history.get(task_id) ?? [];
  }

  async save_snapshot_delta(snapshot: WorkspaceSnapshot) {
    this.saves.push(snapshot);
    this.in_flight += 1;
    this.most_in_flight = Math.max(this.most_in_flight, this.in_flight);
    try {
      if (this.held !== null) {
        const hold = deferred();
        this.held.push(hold);
        await hold.promise;
      }
    } finally {
      this.in_flight -= 1;
    }
  }

  async load_trace_events() {
    if (this.trace_gate !== null) await this.trace_gate.promise;
    return this.traces;
  }

  active_runtime_turns() {
    return Promise.resolve(this.live);
  }

  subscribe_runtime_events(handler: (payload: unknown) => void) {
    this.handler = handler;
    return Promise.resolve(() => {
      this.handler = null;
    });
  }
}

// Lets every pending promise callback run.
export async function settle(): Promise<void> {
  for (let round = 0; round < 20; round += 1) await Promise.resolve();
}
