// A new task record from the new-task input; the caller inserts it.

import type { TaskExecutor, TaskMember, TaskMode, TaskRecord, WorkspaceSettings } from "../state";
import { new_id, now_iso } from "../state/ids";
import { normalize_directory_list } from "./directories";
import { refuse_with, TASK_TEXTS } from "./messages";
import { type Language, pick_text } from "../text/both_texts";

export interface NewTaskInput {
  // Drawn by the caller when something else must carry the same id first.
  readonly id?: string;
  readonly title: string;
  readonly directory?: string;
  readonly workingDirectories?: readonly string[];
  readonly mode?: TaskMode;
  readonly members?: readonly TaskMember[];
  readonly goalId?: string;
  readonly parentTaskId?: string;
  readonly acceptance?: string;
  readonly executor?: TaskExecutor;
}

function default_member(settings: WorkspaceSettings, language: Language): TaskMember | undefined {
  const enabled = settings.runtimes.filter((runtime) => runtime.enabled);
  const runtime = enabled.find((candidate) => candidate.id === settings.defaultRuntime) ?? enabled[0];
  if (runtime === undefined) return undefined;
  return {
    id: new_id(),
    name: runtime.name,
    role: pick_text(TASK_TEXTS.execution_role, language),
    runtimeId: runtime.id,
    modelId: runtime.defaultModel,
  };
}

export function create_task(settings: WorkspaceSettings, input: NewTaskInput, language: Language): TaskRecord {
  const title = (input.title ?? "").trim();
  if (title === "") refuse_with(TASK_TEXTS.title_blank);
  const executor = input.executor ?? "agent";
  let members: readonly TaskMember[] = input.members ?? [];
  if (input.members === undefined && executor !== "human") {
    const member = default_member(settings, language);
    if (member !== undefined) members = [member];
  }
  const given = normalize_directory_list(input.workingDirectories);
  const directories = given.length > 0
    ? given
    : normalize_directory_list([input.directory ?? settings.defaultDirectory ?? ""]);
  return {
    id: input.id ?? new_id(),
    title,
    directory: directories[0] ?? "",
    workingDirectories: directories,
    mode: input.mode ?? (members.length > 1 ? "team" : "solo"),
    members,
    createdAt: now_iso(),
    messages: [],
    runs: [],
    events: [],
    ...(input.goalId !== undefined && input.goalId !== "" ? { goalId: input.goalId } : {}),
    ...(input.parentTaskId !== undefined && input.parentTaskId !== "" ? { parentTaskId: input.parentTaskId } : {}),
    acceptance: input.acceptance ?? "",
    executor,
    businessStatus: "todo",
    priority: "normal",
    dependencies: [],
    results: [],
    plan: [],
  };
}
