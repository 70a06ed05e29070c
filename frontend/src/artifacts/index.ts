// A task's artifacts: what its agents produced, found in the task's record,
// and the file kinds their icons show.
export { artifact_kind } from "./artifact_kind";
export { collect_task_artifacts, message_artifact_base } from "./collect";
export * from "./file_kind";
export { artifact_for_link } from "./link";
export { paths_from_tool_data, resolve_relative_path } from "./paths";
export { record_saved_artifact } from "./saved";
export type * from "./types";
