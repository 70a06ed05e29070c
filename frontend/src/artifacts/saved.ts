// Artifacts the person saved as files from inline content: the only ones the
// task stores, kept in its `artifacts` list.
import { is_json_object, with_task, type JsonObject, type JsonValue, type TaskRecord, type Update } from "../state";
import { Refusal } from "../text/both_texts";
import { ARTIFACT_TEXTS } from "./messages";
import { last_segment } from "./paths";
import { ARTIFACT_KINDS, type ArtifactKind, type TaskArtifact } from "./types";

function optional_text(record: JsonObject, key: string): string | undefined {
  const value = record[key];
  return typeof value === "string" ? value : undefined;
}

// A stored record read back, or null when it lacks what a listed artifact needs.
function read_saved(value: JsonValue): TaskArtifact | null {
  if (!is_json_object(value)) return null;
  const id = optional_text(value, "id");
  const name = optional_text(value, "name");
  const kind = optional_text(value, "kind");
  const source_id = optional_text(value, "sourceId");
  const created_at = optional_text(value, "createdAt");
  if (id === undefined || name === undefined || kind === undefined || !ARTIFACT_KINDS.has(kind)
    || source_id === undefined || created_at === undefined) return null;
  const record: Record<string, string> = {
    id, name, kind, source: "saved", directory: optional_text(value, "directory") ?? "", sourceId: source_id,
    createdAt: created_at,
  };
  for (const key of ["url", "path", "runId", "memberId"]) {
    const text = optional_text(value, key);
    if (text !== undefined) record[key] = text;
  }
  return record as unknown as TaskArtifact & { kind: ArtifactKind };
}

export function saved_artifacts(task: TaskRecord): TaskArtifact[] {
  const saved: TaskArtifact[] = [];
  for (const value of task.artifacts ?? []) {
    const record = read_saved(value);
    if (record !== null) saved.push(record);
  }
  return saved;
}

// The stored record of inline content saved at `saved_path`.
export function saved_record(artifact: TaskArtifact, saved_path: string): TaskArtifact {
  const cut = saved_path.lastIndexOf("/");
  const record: TaskArtifact = {
    ...artifact,
    path: saved_path,
    directory: cut > 0 ? saved_path.slice(0, cut) : "/",
    name: last_segment(saved_path) || artifact.name,
    source: "saved",
  };
  delete (record as { content?: string }).content;
  return record;
}

function as_json(record: TaskArtifact): JsonObject {
  const json: Record<string, string> = {};
  for (const [key, value] of Object.entries(record)) if (typeof value === "string") json[key] = value;
  return json;
}

// Stores the record in the task in one update, in place of any saved record
// with the same id.
export function record_saved_artifact(
  update: Update, task_id: string, artifact: TaskArtifact, saved_path: string,
): Promise<void> {
  const record = as_json(saved_record(artifact, saved_path));
  return update((snapshot) => {
    if (!snapshot.tasks.some((task) => task.id === task_id)) throw new Refusal(ARTIFACT_TEXTS.task_not_found);
    return with_task(snapshot, task_id, (task) => ({
      ...task,
      artifacts: [...(task.artifacts ?? []).filter((value) => !is_json_object(value) || value.id !== record.id), record],
    }));
  });
}
