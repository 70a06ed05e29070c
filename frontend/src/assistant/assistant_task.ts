// The goal's hidden assistant task: an ordinary solo task of the assistant's
// kind, staffed with a read-only copy of the chosen runtime and working in a
// directory the application manages for the goal.

import { restrict_assistant_runtime } from "../runs/assistant_runtime";
import type { TaskRecord, WorkspaceSettings } from "../state";
import { build_team_task } from "../tasks/builders";
import { pick_text, type Language } from "../text/both_texts";
import { is_identifier } from "./fields";
import { ASSISTANT_TEXTS, refuse_assistant } from "./messages";

export function create_assistant_task(
  settings: WorkspaceSettings, goal_id: string, directory: string, runtime_id: string | undefined, language: Language,
): TaskRecord {
  if (!is_identifier(goal_id)) refuse_assistant(ASSISTANT_TEXTS.goal_id_invalid);
  if (!directory.startsWith("/")) refuse_assistant(ASSISTANT_TEXTS.directory_not_absolute);
  const wanted = runtime_id ?? settings.defaultRuntime;
  const runtime = settings.runtimes.find((candidate) => candidate.id === wanted);
  if (runtime === undefined) refuse_assistant(ASSISTANT_TEXTS.runtime_not_found);
  const restricted = restrict_assistant_runtime(runtime);
  const only = { ...settings, runtimes: [restricted], defaultRuntime: restricted.id };
  const built = build_team_task(only, pick_text(ASSISTANT_TEXTS.task_title, language), directory, "solo", language);
  return {
    ...built,
    kind: "goal_assistant",
    goalId: goal_id,
    businessStatus: "todo",
    executor: "agent",
    acceptance: pick_text(ASSISTANT_TEXTS.task_acceptance, language),
    results: [],
    dependencies: [],
    plan: [],
  };
}
