// Small snapshots for the tests of the state, task and store modules.

import type { Goal } from "../state/goal";
import { deep_freeze } from "../state/identity";
import type { RunMember, RuntimeConfig, TaskRecord, TaskRun, WorkspaceSnapshot } from "../state/snapshot";
import { default_settings } from "../state/defaults";

export function runtime(id: string, extra: Partial<RuntimeConfig> = {}): RuntimeConfig {
  return { id, name: id, executable: id, adapter: "codex", enabled: true, args: [], defaultModel: "", ...extra };
}

export function task(id: string, extra: Partial<TaskRecord> = {}): TaskRecord {
  return {
    id, title: id, directory: "", workingDirectories: [], mode: "solo", members: [], createdAt: "2026-01-01T00:00:00.000Z",
    messages: [], runs: [], events: [], ...extra,
  };
}

export function run_with(id: string, statuses: readonly RunMember["status"][]): TaskRun {
  const members = statuses.map((status, index): RunMember => ({
    id: `${id}-m${index}`, name: "Codex", role: "Execution", runtimeId: "codex", modelId: "",
    runtime: runtime("codex"), model: "", status,
  }));
  return { id, createdAt: "2026-01-01T00:00:00.000Z", directory: "", workingDirectories: [], prompt: "", members };
}

export function goal(id: string, workingDirectories?: readonly string[]): Goal {
  return {
    id, title: id, intent: "", expected: "", constraints: "", deadline: "", version: 1, status: "active", criteria: [],
    definitions: [], currentState: { version: 1, summary: "", entries: [], createdAt: "", reason: "", source: { kind: "user", label: "" } },
    stateHistory: [], proposals: [], plan: [], reviews: [], createdAt: "", updatedAt: "2026-01-01T00:00:00.000Z",
    ...(workingDirectories !== undefined ? { workingDirectories } : {}),
  };
}

export function snapshot(tasks: readonly TaskRecord[], extra: Partial<WorkspaceSnapshot> = {}): WorkspaceSnapshot {
  return deep_freeze({ version: 2, goals: [], agents: [], settings: default_settings("en"), tasks, ...extra });
}
