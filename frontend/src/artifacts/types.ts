// An artifact of a task: something its agents produced, found in the task's
// own record (inline documents, references in replies, files tools changed)
// or saved by the person from inline content. Only saved ones are stored,
// with the same keys and without `content`.

export type ArtifactKind = "web" | "html" | "markdown" | "text" | "file";
export type ArtifactSource = "inline" | "reply" | "tool" | "saved";

// Where an artifact came from: the directory a relative path is resolved
// against (and which bounds what the native side may read), and the output
// it was found in.
export interface ArtifactBase {
  readonly directory: string;
  readonly runId?: string;
  readonly memberId?: string;
  // The message id, message id + ":block:" + number, the trace item id, or "url-preview".
  readonly sourceId: string;
  readonly createdAt: string;
}

export interface TaskArtifact extends ArtifactBase {
  // The JSON text of [task id, run id, URL or resolved path], or [task id, source id].
  readonly id: string;
  readonly name: string;
  readonly kind: ArtifactKind;
  readonly source: ArtifactSource;
  readonly url?: string;
  readonly path?: string;
  readonly content?: string;
}

export const ARTIFACT_KINDS: ReadonlySet<string> = new Set<ArtifactKind>(["web", "html", "markdown", "text", "file"]);
