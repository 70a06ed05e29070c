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

// The artifacts found in a reply's parts: a part's own, and the documents of
// its blocks, in the list's order. The list is indexed by part once, so that
// a conversation of hundreds of replies does not walk it for each.
export function artifacts_by_parts(artifacts: readonly TaskArtifact[]): (part_ids: readonly string[]) => readonly TaskArtifact[] {
  const by_part = new Map<string, number[]>();
  const add = (part_id: string, index: number) => {
    const found = by_part.get(part_id);
    if (found === undefined) by_part.set(part_id, [index]);
    else if (found.at(-1) !== index) found.push(index);
  };
  artifacts.forEach((artifact, index) => {
    add(artifact.sourceId, index);
    for (let at = artifact.sourceId.indexOf(":block:"); at >= 0; at = artifact.sourceId.indexOf(":block:", at + 1)) {
      add(artifact.sourceId.slice(0, at), index);
    }
  });
  return (part_ids) => {
    const indices = new Set<number>();
    for (const id of part_ids) for (const index of by_part.get(id) ?? []) indices.add(index);
    return [...indices].sort((a, b) => a - b).map((index) => artifacts[index]);
  };
}
