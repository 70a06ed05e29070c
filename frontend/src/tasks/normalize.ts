// Every snapshot the page loads passes here: a stored workspace of the wrong
// shape is refused whole (nothing repaired, nothing saved), a version 1
// workspace is upgraded, former runtime forms are converted, orchestrations a
// reload interrupted are stopped and directories realigned. A snapshot that
// needs none of it comes back as the very same object.
//
// It sits with the task rules, above the state records: it builds on the
// task and runtime rules, which themselves build on the state records.

import { migrate_traex_runtime } from "../runtimes/adapters/traex";
import { align_workspace_directories } from "./directories";
import { RESTORED_RUNTIMES } from "../state/defaults";
import { assign, map_shared } from "../state/identity";
import { is_json_object, type JsonObject } from "../state/json";
import type { OnboardingRecord, RuntimeConfig, TaskRecord, WorkspaceSettings, WorkspaceSnapshot } from "../state/snapshot";
import { refuse } from "../text/both_texts";

function refuse_format(): never {
  refuse("存储文件格式不兼容。原始文件已保留。", "Incompatible storage file format. The original file was preserved.");
}

function check_shape(value: unknown): asserts value is JsonObject & WorkspaceSnapshot {
  if (!is_json_object(value) || (value.version !== 1 && value.version !== 2) || !Array.isArray(value.tasks)) refuse_format();
  const settings = value.settings;
  if (!is_json_object(settings) || !Array.isArray(settings.runtimes) || !Array.isArray(settings.models)) refuse_format();
  if (value.version === 2 && (!Array.isArray(value.goals) || !Array.isArray(value.agents))) {
    refuse("目标或智能体数据格式无效。原始文件已保留。", "Invalid goal or Agent data format. The original file was preserved.");
  }
}

function migrate_runtimes(snapshot: WorkspaceSnapshot): WorkspaceSnapshot {
  const runtimes = map_shared(snapshot.settings.runtimes, migrate_traex_runtime);
  const onboarding: OnboardingRecord | undefined = snapshot.onboarding;
  const managed = Array.isArray(onboarding?.managedRuntimes)
    ? map_shared(onboarding.managedRuntimes, migrate_traex_runtime)
    : undefined;
  const changed = runtimes !== snapshot.settings.runtimes || managed !== onboarding?.managedRuntimes;
  if (!changed) return snapshot;
  return assign(snapshot, {
    settings: assign(snapshot.settings, { runtimes }),
    ...(onboarding !== undefined && managed !== undefined ? { onboarding: assign(onboarding, { managedRuntimes: managed }) } : {}),
  });
}

// The runtimes a workspace from before them is given back, which it lacks.
function missing_runtimes(settings: WorkspaceSettings): RuntimeConfig[] {
  return RESTORED_RUNTIMES.filter((restored) => !settings.runtimes.some((runtime: RuntimeConfig) => runtime.id === restored.id));
}

// A reload stops every orchestration; its runs go on natively and are
// reconciled with the live turns.
function stop_orchestration(task: TaskRecord): TaskRecord {
  return task.orchestration === "running" ? assign(task, { orchestration: "stopped" }) : task;
}

// The tasks of a stored workspace whose orchestration loading it stops.
export function orchestrations_stopped_by_load(value: unknown): readonly string[] {
  if (!is_json_object(value) || !Array.isArray(value.tasks)) return [];
  return value.tasks.flatMap((task: unknown) =>
    is_json_object(task) && task.orchestration === "running" && typeof task.id === "string" ? [task.id] : []);
}

export function normalize_snapshot(value: unknown): WorkspaceSnapshot {
  check_shape(value);
  const migrated = migrate_runtimes(value);
  const running = migrated.tasks.some((task) => task.orchestration === "running");
  const missing = missing_runtimes(migrated.settings);
  if (migrated.version === 2 && missing.length === 0 && !running) return align_workspace_directories(migrated);
  const upgraded: WorkspaceSnapshot = {
    ...migrated,
    version: 2,
    // A version 1 workspace had no goals or profiles; whatever stood there is not a list of them.
    goals: Array.isArray(migrated.goals) ? migrated.goals : [],
    agents: Array.isArray(migrated.agents) ? migrated.agents : [],
    settings: missing.length === 0
      ? migrated.settings
      : { ...migrated.settings, runtimes: [...migrated.settings.runtimes, ...missing.map((runtime) => ({ ...runtime, args: [] }))] },
    tasks: map_shared(migrated.tasks, stop_orchestration),
  };
  return align_workspace_directories(upgraded);
}
