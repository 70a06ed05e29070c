// What an artifact's row and chip show, from the artifact and its task.
import type { TaskArtifact } from "../../artifacts";
import type { TaskRecord } from "../../state";
import type { BothTexts } from "../../text/both_texts";
import { ARTIFACT_VIEW_TEXTS as T, SOURCE_LABELS } from "./artifact_texts";

type Pick = (texts: BothTexts) => string;

// The page address, the file's absolute path, or none for inline content.
export function artifact_location(artifact: TaskArtifact): string | undefined {
  if (artifact.url !== undefined) return artifact.url;
  if (artifact.path === undefined) return undefined;
  return artifact.path.startsWith("/") ? artifact.path : `${artifact.directory}/${artifact.path}`;
}

// What the copy button copies, and its name.
export function artifact_copy(artifact: TaskArtifact): { readonly text: string; readonly label: BothTexts } | undefined {
  if (artifact.url !== undefined) return { text: artifact.url, label: T.copy_link };
  const location = artifact_location(artifact);
  if (location !== undefined) return { text: location, label: T.copy_path };
  if (artifact.content !== undefined) return { text: artifact.content, label: T.copy_content };
  return undefined;
}

// The row's hint: the name, where it is, and whose output it came from how.
export function artifact_hint(task: TaskRecord, artifact: TaskArtifact, pick: Pick): readonly string[] {
  const run_index = task.runs.findIndex((run) => run.id === artifact.runId);
  const run = task.runs[run_index];
  const member = run?.members.find((each) => each.id === artifact.memberId)
    ?? task.members.find((each) => each.id === artifact.memberId);
  const origin = (member?.name ?? pick(T.agent))
    + (run_index < 0 ? "" : pick(T.run) + String(run_index + 1))
    + " · " + pick(SOURCE_LABELS[artifact.source]);
  return [artifact.name, artifact_location(artifact) ?? pick(T.reply_content), origin];
}

// The artifacts found in one reply's parts: a part's own, and the documents of its blocks.
export function artifacts_of_parts(artifacts: readonly TaskArtifact[], part_ids: readonly string[]): readonly TaskArtifact[] {
  if (part_ids.length === 0) return [];
  return artifacts.filter((artifact) => part_ids.some((id) => artifact.sourceId === id || artifact.sourceId.startsWith(`${id}:block:`)));
}
