import { useMemo } from "react";
import { use_language } from "../../i18n/LanguageProvider";
import type { TaskRecord } from "../../state";
import type { Language } from "../../text/both_texts";
import { listed_artifacts, listed_results } from "../artifacts/ArtifactList";
import { use_paced_task } from "./use_paced_task";

// A demo task shows its three example rows.
const DEMO_COUNT = 3;

// The "Artifacts" tab's count: the listed artifacts plus the task's results
// (of the shown past run alone, when one is shown).
export function artifact_count(task: TaskRecord, run_id: string | null, language: Language): number {
  if (task.demo === true) return DEMO_COUNT;
  return listed_artifacts(task, run_id, language).length + listed_results(task, run_id).length;
}

// The count beside the tab's name, reading the task as it is now, so that a
// live event redraws only the count.
export function ArtifactTabCount({ task, runId }: { readonly task: TaskRecord; readonly runId: string | null }) {
  const { language } = use_language();
  const shown = use_paced_task(task);
  const count = useMemo(() => artifact_count(shown, runId, language), [shown, runId, language]);
  return <span className="tab-count">{count}</span>;
}
