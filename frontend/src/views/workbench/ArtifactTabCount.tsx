import { count_task_artifacts } from "../../artifacts";
import type { TaskRecord } from "../../state";
import { use_language } from "../../i18n/LanguageProvider";
import { listed_results } from "../artifacts/ArtifactList";
import { use_artifact_count } from "../artifacts/use_artifact_count";
import { use_replies_read } from "../artifacts/use_replies_read";
import { use_paced_live_task } from "./use_paced_task";

// A demo task shows its three example rows.
const DEMO_COUNT = 3;

// The count beside the "Artifacts" tab's name: the listed artifacts plus the
// task's results (of the shown past run alone, when one is shown), counted
// without making the list while the tab is closed. It reads the task as it is
// now, so that a live event redraws only the count; while a long history's
// count is still being found, the count waits for it.
export function ArtifactTabCount({ task, runId }: { readonly task: TaskRecord; readonly runId: string | null }) {
  const { language } = use_language();
  const shown = use_paced_live_task(task);
  const of_task = use_artifact_count(shown, language, runId === null);
  const read = use_replies_read(shown);
  const artifacts = runId === null ? of_task : read(runId) ? count_task_artifacts(shown, language, runId) : undefined;
  if (shown.demo === true) return <span className="tab-count">{DEMO_COUNT}</span>;
  if (artifacts === undefined) return <span className="tab-count" aria-busy="true"><span className="spinner" aria-hidden="true" /></span>;
  return <span className="tab-count">{artifacts + listed_results(shown, runId).length}</span>;
}
