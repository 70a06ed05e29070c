import { artifact_count_steps, count_task_artifacts, kept_artifact_count } from "../../artifacts";
import { stepwise_hook } from "./use_found_in_steps";

// How many artifacts the task's list holds, found without the list itself;
// while a long history's count is still being found, the one last found for
// the same task, else undefined.
export const use_artifact_count = stepwise_hook({
  kept: kept_artifact_count, at_once: (task, language) => count_task_artifacts(task, language), steps: artifact_count_steps,
});
