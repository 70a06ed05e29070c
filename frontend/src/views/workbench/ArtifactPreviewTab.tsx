import { memo, useMemo } from "react";
import { collect_task_artifacts, type TaskArtifact } from "../../artifacts";
import { useLanguage } from "../../i18n/LanguageProvider";
import type { TaskRecord } from "../../state";
import type { Language } from "../../text/both_texts";
import { use_paced_task } from "./use_paced_task";

interface Props {
  readonly task: TaskRecord;
  readonly chosen: TaskArtifact | null;
}

// The artifact as it is now: looked up again among the task's artifacts by
// id, so that a later save or a finished reply replaces what was opened.
export function current_artifact(task: TaskRecord, chosen: TaskArtifact, language: Language): TaskArtifact {
  return collect_task_artifacts(task, language).find((artifact) => artifact.id === chosen.id) ?? chosen;
}

// Where the preview of an artifact goes: it is handed the artifact in its current form.
function ChosenArtifact({ task, chosen }: { task: TaskRecord; chosen: TaskArtifact }) {
  const { language } = useLanguage();
  const paced = use_paced_task(task);
  const artifact = useMemo(() => current_artifact(paced, chosen, language), [paced, chosen, language]);
  return <div className="inspector-placeholder" data-tab="preview" data-artifact-id={artifact.id} data-artifact-name={artifact.name} />;
}

// The "Artifact preview" tab: the chosen artifact, else the empty preview.
export const ArtifactPreviewTab = memo(function ArtifactPreviewTab({ task, chosen }: Props) {
  if (chosen === null) return <div className="inspector-placeholder" data-tab="preview" />;
  return <ChosenArtifact task={task} chosen={chosen} />;
});
