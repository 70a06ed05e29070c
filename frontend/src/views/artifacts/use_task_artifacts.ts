import { collect_task_artifacts, kept_task_artifacts, task_artifact_steps } from "../../artifacts";
import { stepwise_hook } from "./use_found_in_steps";

// The task's artifacts, newest first; while a long history's list is still
// being found, the list last found for the same task, else undefined.
export const use_task_artifacts = stepwise_hook({
  kept: kept_task_artifacts, at_once: collect_task_artifacts, steps: task_artifact_steps,
});
