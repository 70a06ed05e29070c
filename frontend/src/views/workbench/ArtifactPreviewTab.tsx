import { memo, useMemo } from "react";
import { collect_task_artifacts, type TaskArtifact } from "../../artifacts";
import { use_language } from "../../i18n/LanguageProvider";
import type { TaskRecord } from "../../state";
import type { Language } from "../../text/both_texts";
import { ArtifactPreview, EmptyArtifactPreview } from "../preview/ArtifactPreview";
import { use_paced_live_task } from "./use_paced_task";

// What the tab's previews may do beyond showing: record a saved file, open a
// link clicked in a document, open a typed address.
export interface PreviewPorts {
  readonly onSaved?: (artifact: TaskArtifact, path: string) => Promise<void>;
  readonly onOpenLink?: (artifact: TaskArtifact, target: string) => void;
  readonly onOpenUrl?: (url: string) => void;
}

interface Props extends PreviewPorts {
  readonly task: TaskRecord;
  readonly chosen: TaskArtifact | null;
}

// The artifact as it is now: looked up again among the task's artifacts by
// id, so that a later save or a finished reply replaces what was opened.
export function current_artifact(task: TaskRecord, chosen: TaskArtifact, language: Language): TaskArtifact {
  return collect_task_artifacts(task, language).find((artifact) => artifact.id === chosen.id) ?? chosen;
}

// The preview of the chosen artifact in its current form.
function ChosenArtifact({ task, chosen, onSaved, onOpenLink, onOpenUrl }: Props & { chosen: TaskArtifact }) {
  const { language } = use_language();
  const paced = use_paced_live_task(task);
  const artifact = useMemo(() => current_artifact(paced, chosen, language), [paced, chosen, language]);
  const open_link = useMemo(
    () => (onOpenLink === undefined ? undefined : (target: string) => onOpenLink(artifact, target)),
    [onOpenLink, artifact],
  );
  return <ArtifactPreview artifact={artifact} onSaved={onSaved} onOpenLink={open_link} onOpenUrl={onOpenUrl} />;
}

// The "Artifact preview" tab: the chosen artifact, else the empty preview.
export const ArtifactPreviewTab = memo(function ArtifactPreviewTab(props: Props) {
  if (props.chosen === null) return <EmptyArtifactPreview onOpenUrl={props.onOpenUrl} />;
  return <ChosenArtifact {...props} chosen={props.chosen} />;
});
