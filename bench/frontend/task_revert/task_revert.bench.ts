// Taking back a failed change on a large workspace: `revert_failed_update` on
// a generated 10 MB snapshot whose failed change touched 50 tasks (titles,
// priorities, dependencies and a plan step each), after a concurrent edit of
// other tasks, against one JSON.stringify of the same snapshot, the cost
// every save pays anyway. Aim: at most 2x the stringify and under 200 ms.
//
// Run: cd frontend && npm run bench -- task_revert

import { bench, describe } from "vitest";
import type { PlanStep, RuntimeEvent, TaskRecord, WorkspaceSnapshot } from "../../../frontend/src/state";
import { deep_freeze } from "../../../frontend/src/state";
import { snapshot, task } from "../../../frontend/src/test-support/snapshots";
import { revert_failed_update } from "../../../frontend/src/tasks/revert";

const TARGET_BYTES = 10 * 1024 * 1024;
const TOUCHED = 50;

function events(task_id: string, count: number): RuntimeEvent[] {
  return Array.from({ length: count }, (_, index) => ({
    id: `${task_id}-e${index}`, taskId: task_id, runId: "run", memberId: "member",
    timestamp: "2026-01-01T00:00:00.000Z", kind: "stdout",
    text: `{"type":"item.completed","item":{"type":"agent_message","text":"line ${index} of the agent's reply, long enough to look like one"}}`,
  }));
}

function step(id: string): PlanStep {
  return {
    id, title: id, instructions: "Do the step", kind: "agent", memberIds: ["member"], dependsOn: [],
    expectedOutput: "", failurePolicy: "halt", status: "pending",
  };
}

function generated(): WorkspaceSnapshot {
  const tasks: TaskRecord[] = [];
  let bytes = 0;
  for (let index = 0; bytes < TARGET_BYTES; index += 1) {
    const id = `task-${index}`;
    const record = task(id, {
      title: `Task ${index}`, acceptance: "Tests pass", priority: "normal", dependencies: [],
      plan: [step(`${id}-s1`), step(`${id}-s2`)], events: events(id, 40),
    });
    bytes += JSON.stringify(record).length;
    tasks.push(record);
  }
  return snapshot(tasks);
}

const before = generated();
const touched = new Set(before.tasks.slice(0, TOUCHED * 4).filter((_, index) => index % 4 === 0).map((t) => t.id));
const after = deep_freeze({
  ...before,
  tasks: before.tasks.map((t, index): TaskRecord => touched.has(t.id)
    ? {
      ...t, title: `${t.title} (edited)`, priority: "high", dependencies: [before.tasks[index + 1].id],
      plan: [...(t.plan ?? []), step(`${t.id}-added`)],
    }
    : t),
});
// Meanwhile another change edited tasks the failed one never touched.
const current = deep_freeze({
  ...after,
  tasks: after.tasks.map((t, index) => index % 97 === 1 ? { ...t, acceptance: "Changed meanwhile" } : t),
});

const size_mb = (JSON.stringify(current).length / 1024 / 1024).toFixed(1);

describe(`a failed change of ${TOUCHED} tasks taken back on a ${size_mb} MB workspace`, () => {
  bench("revert_failed_update", () => {
    revert_failed_update(current, before, after);
  });
  bench("JSON.stringify (baseline)", () => {
    JSON.stringify(current);
  });
});
