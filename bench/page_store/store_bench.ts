// Figures of the workspace store, measured inside WebKitGTK (bundled and run
// by run_page_store_bench.mjs): each against a baseline from the same run.

import { native_bridge } from "../../frontend/src/shell/native_bridge";
import { workspace_commands } from "../../frontend/src/shell/workspace_commands";
import type { RuntimeEvent, TaskRecord, WorkspaceSnapshot } from "../../frontend/src/state";
import { default_settings } from "../../frontend/src/state/defaults";
import { DurableEventLedger } from "../../frontend/src/store/ledger";
import { desktop_storage } from "../../frontend/src/store/storage";
import { WorkspaceStore } from "../../frontend/src/store/workspace_store";

const median = (values: number[]) => values.slice().sort((a, b) => a - b)[Math.floor(values.length / 2)];

function time(work: () => unknown): number {
  const start = performance.now();
  work();
  return performance.now() - start;
}

// 500 tasks, 100 messages each of about 600 bytes: about 30 MB of JSON.
export function large_workspace(tasks = 500, messages = 100): WorkspaceSnapshot {
  const filler = "x".repeat(560);
  const list: TaskRecord[] = [];
  for (let t = 0; t < tasks; t += 1) {
    const id = `task-${t}`;
    list.push({
      id, title: `Task ${t}`, directory: "/w", workingDirectories: ["/w"], mode: "solo", members: [],
      createdAt: "2026-01-01T00:00:00.000Z", runs: [], events: [],
      messages: Array.from({ length: messages }, (_, m) => ({
        id: `${id}-m${m}`, role: "assistant" as const, text: filler, createdAt: "2026-01-01T00:00:00.000Z",
      })),
    });
  }
  return { version: 2, goals: [], agents: [], settings: default_settings("en"), tasks: list };
}

// A save after one live event, every task acknowledged before: prepare plus
// stringify of what is sent, against stringify of the whole snapshot.
export function bench_save_prepare(rounds = 9) {
  const acked = large_workspace();
  const event: RuntimeEvent = { id: "e", taskId: "task-0", runId: "r", memberId: "m", timestamp: "", kind: "stdout", text: "x" };
  const changed = { ...acked, tasks: [{ ...acked.tasks[0], events: [event] }, ...acked.tasks.slice(1)] };
  const ledger = new DurableEventLedger();
  ledger.loaded(null);
  ledger.committed(acked);
  const bytes = JSON.stringify(changed).length;
  const save: number[] = [];
  const baseline: number[] = [];
  for (let round = 0; round < rounds; round += 1) {
    baseline.push(time(() => JSON.stringify(changed)));
    save.push(time(() => JSON.stringify(ledger.prepare(changed))));
  }
  return { bytes, save_ms: median(save), stringify_ms: median(baseline), ratio: median(save) / median(baseline) };
}

// Paging a stored history into a ready task through the real bridge, against
// fetching the same pages without applying them. Rounds alternate the two, so
// that a busy machine weighs on both alike; the stores send no saves, so every
// round pages the same stored history (a ready task's save is made after it is
// handed over, outside the measured time either way).
export async function bench_history(task_id: string, rounds = 3) {
  const commands = workspace_commands(native_bridge);
  const storage = { ...desktop_storage(commands), save_snapshot_delta: () => Promise.resolve() };
  const fetch: number[] = [];
  const ready: number[] = [];
  let fetched = 0;
  let events = 0;
  for (let round = 0; round < rounds; round += 1) {
    let start = performance.now();
    let after = -1;
    let through: number | null = null;
    fetched = 0;
    for (;;) {
      const page = await commands.load_task_event_rows(task_id, after, through);
      fetched += page.rows.length;
      if (page.next === null) break;
      after = page.next;
      through = page.through;
    }
    fetch.push(performance.now() - start);

    const store = new WorkspaceStore({ storage, language: () => "en" });
    await store.start();
    start = performance.now();
    events = (await store.ensure_task_ready(task_id)).events.length;
    ready.push(performance.now() - start);
    store.dispose();
  }
  return { fetched, events, ready_ms: median(ready), fetch_ms: median(fetch), ratio: median(ready) / median(fetch) };
}

// From a new store's start to its first published state.
export async function bench_summary_start() {
  const store = new WorkspaceStore({ storage: desktop_storage(workspace_commands(native_bridge)), language: () => "en" });
  const start = performance.now();
  await store.start();
  const ms = performance.now() - start;
  const view = store.get_view();
  store.dispose();
  return { ms, tasks: view.state?.tasks.length ?? 0, error: view.error };
}
