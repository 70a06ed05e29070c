// The directories a message's "@" references are looked up in. A running or
// past run keeps the directories its agents work in; otherwise the task's
// current ones.
import type { TaskRecord, TaskRun } from "../state";
import { normalize_directory_list } from "./directories";

function own_directories(holder: { workingDirectories?: readonly string[]; directory?: string }): string[] {
  const listed = normalize_directory_list(holder.workingDirectories);
  return listed.length > 0 ? listed : normalize_directory_list([holder.directory]);
}

// `run` is the shown run when one of its members runs or it is a past run;
// `resolved` the task's directories as the workbench resolves them.
export function reference_directories(task: TaskRecord, run: TaskRun | null, resolved: readonly string[]): string[] {
  if (run !== null) return own_directories(run);
  const listed = normalize_directory_list(resolved);
  return listed.length > 0 ? listed : own_directories(task);
}
