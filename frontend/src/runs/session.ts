// Whether a member continues its agent session: only when its latest run
// worked in the same directories with the same launch (a change of model or
// reasoning effort alone keeps the session).

import { member_session_id } from "../events";
import { agent_record } from "../runtimes/adapters";
import type { RuntimeConfig, TaskMember, TaskRecord, TaskRun } from "../state";

function trimmed_path(path: string): string {
  const bare = path.replace(/\/+$/, "");
  return bare === "" ? "/" : bare;
}

function directory_list(place: Pick<TaskRun, "directory"> & { workingDirectories?: readonly string[] }): string[] {
  return (place.workingDirectories ?? [place.directory]).map(trimmed_path);
}

function same_places(run: TaskRun, task: TaskRecord): boolean {
  const [a, b] = [directory_list(run), directory_list(task)];
  return trimmed_path(run.directory) === trimmed_path(task.directory)
    && a.length === b.length && a.every((path, index) => path === b[index]);
}

function same_launch(a: RuntimeConfig, b: RuntimeConfig): boolean {
  return a.id === b.id && a.adapter === b.adapter && a.executable === b.executable
    && JSON.stringify(a.args) === JSON.stringify(b.args)
    && JSON.stringify(a.permissions) === JSON.stringify(b.permissions);
}

// `task` carries the directories of the run about to start.
export function find_reusable_session(task: TaskRecord, member: TaskMember, runtime: RuntimeConfig): string | undefined {
  if (agent_record(runtime.adapter).one_process_per_turn) return undefined;
  for (let index = task.runs.length - 1; index >= 0; index -= 1) {
    const run = task.runs[index];
    const previous = run.members.find((candidate) => candidate.id === member.id);
    if (previous === undefined) continue;
    if (!same_places(run, task) || !same_launch(previous.runtime, runtime)) return undefined;
    return member_session_id(task, run, previous);
  }
  return undefined;
}
