// A task's artifacts: what its agents produced, found in the task's record,
// and the file kinds their icons show.
export { artifact_kind } from "./artifact_kind";
export {
  collect_run_artifacts, collect_task_artifacts, kept_task_artifacts, message_artifact_base, task_artifact_steps,
} from "./collect";
export { artifact_count_steps, count_task_artifacts, kept_artifact_count } from "./count";
export * from "./file_kind";
export { artifact_for_link } from "./link";
export { paths_from_tool_data, resolve_relative_path } from "./paths";
export { record_saved_artifact } from "./saved";
export { read_replies_steps, replies_read_at_once } from "./unread_replies";
export type * from "./types";
