// What the root view's orchestration watcher adds to live output: one output
// event of a running member applied through the workspace store (saved, and
// the next macrotask let run) on a workspace of 500 tasks, 50 of them with a
// running orchestration whose steps wait, with the watcher making its pass
// after the event, against the same without the watcher. Aim: at most 2x.
//
// Run: cd frontend && npm run bench -- runs

import { afterAll, bench, describe } from "vitest";
import { apply_runtime_event } from "../../../frontend/src/events";
import { create_run_operations } from "../../../frontend/src/store/run_operations";
import { FakeStorage } from "../../../frontend/src/test-support/storage";
import { WorkspaceStore } from "../../../frontend/src/store/workspace_store";
import type { PlanStep, TaskRecord, TaskRun } from "../../../frontend/src/state";
import { snapshot, task } from "../../../frontend/src/test-support/snapshots";

const runtime = { id: "codex", name: "Codex", executable: "codex", adapter: "codex" as const, enabled: true, args: [], defaultModel: "" };
const step = (id: string, member_id: string): PlanStep => ({
  id, title: id, instructions: "", kind: "agent", memberIds: [member_id], dependsOn: [], expectedOutput: "",
  failurePolicy: "halt", status: "pending",
});
const busy_run = (task_id: string): TaskRun => ({
  id: `${task_id}-run`, createdAt: "2026-01-01T00:00:00.000Z", directory: "/w", workingDirectories: ["/w"], prompt: "",
  members: Array.from({ length: 10 }, (_, index) => ({
    id: `m${index}`, name: "Ada", role: "Coder", runtimeId: "codex", modelId: "", runtime, model: "",
    status: index < 2 ? "running" as const : "completed" as const,
  })),
});
const tasks: TaskRecord[] = Array.from({ length: 500 }, (_, index) => task(`t${index}`, {
  directory: "/w", workingDirectories: ["/w"], runs: [busy_run(`t${index}`)],
  ...(index % 10 === 0 ? { orchestration: "running" as const, plan: [step(`t${index}-a`, "m0"), step(`t${index}-b`, "m1")] } : {}),
}));

// A loaded store whose every task's history is in, and whose reload kept the
// orchestrations running (a reload stops them; the watcher only sees running ones).
async function loaded_store(): Promise<WorkspaceStore> {
  const storage = new FakeStorage();
  storage.summary = snapshot(tasks, { settings: { runtimes: [runtime], models: [], maxParallel: 10_000 } });
  const store = new WorkspaceStore({ storage, language: () => "en" });
  await store.start();
  await Promise.all(tasks.map((each) => store.ensure_task_ready(each.id)));
  await store.update((current) => ({
    ...current, tasks: current.tasks.map((each, index) => (index % 10 === 0 ? { ...each, orchestration: "running" as const } : each)),
  }));
  return store;
}

const watched = await loaded_store();
const unwatched = await loaded_store();
const stop = create_run_operations(watched, undefined, true).watch_orchestration();
afterAll(stop);

let sequence = 0;
async function one_event(store: WorkspaceStore): Promise<void> {
  sequence += 1;
  await store.update((current) => apply_runtime_event(current, {
    id: `e${sequence}`, taskId: "t0", runId: "t0-run", memberId: "m0", timestamp: "2026-01-01T00:00:00.000Z",
    kind: "stdout", text: `{"type":"item","text":"line ${sequence}"}`,
  }));
  await new Promise((resolve) => setTimeout(resolve, 0));
}

describe("one output event through the store, 500 tasks with 50 running plans", () => {
  bench("with the orchestration watcher", () => one_event(watched));
  bench("baseline: without the watcher", () => one_event(unwatched));
});
