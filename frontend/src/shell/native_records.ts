// The records that cross the bridge: what native commands are sent and answer
// with. Plain types only, so that the domain rules may build and read them too.

export interface NamedPath {
  readonly name: string;
  readonly path: string;
}

export interface StorageInfo {
  path: string;
  bytes: number;
}

export interface ProbeResult {
  found: boolean;
  path: string;
  version: string;
  error: string | null;
}

export interface DiscoveredModel {
  aliases?: string[];
  modelId: string;
  name: string;
  source: string;
  selected: boolean;
  supportedReasoningEfforts?: string[];
}

export interface DiscoveredRuntime {
  id: string;
  name: string;
  executable: string;
  adapter: string;
  probe: ProbeResult;
  models: DiscoveredModel[];
  configSources: string[];
  warnings: string[];
}

export interface DiscoveryReport {
  scannedAt: string;
  runtimes: DiscoveredRuntime[];
}

export interface ArtifactContent {
  path: string;
  content?: string;
  imageDataUrl?: string;
  pdf?: boolean;
  tooLarge?: boolean;
  bytes: number;
}

export interface WorkspaceEntry {
  name: string;
  path: string;
  relativePath: string;
  root: string;
  kind: "folder" | "file";
}

export interface WorkspaceSearchResult {
  entries: WorkspaceEntry[];
  truncated: boolean;
}

export interface UpdateInfo {
  currentVersion: string;
  version?: string;
  notes?: string;
  releaseUrl?: string;
  date?: string;
}

export type UpdateDownloadEvent =
  | { event: "Started"; data: { contentLength?: number } }
  | { event: "Progress"; data: { chunkLength: number } }
  | { event: "Finished" };

// The `start_run` request; the run manager reads these keys and ignores others.
// A runtime as the run manager reads it; other keys (the page's description)
// are ignored. Texts stand for the page's narrower choices.
export interface RuntimeRecord {
  readonly id: string;
  readonly name: string;
  readonly executable: string;
  readonly adapter: string;
  readonly enabled: boolean;
  readonly args: readonly string[];
  readonly defaultModel: string;
  readonly permissions?: {
    readonly codex?: { readonly sandbox: string; readonly network: string; readonly additionalDirectories: readonly string[] };
    readonly claude?: {
      readonly mode: string;
      readonly additionalDirectories: readonly string[];
      readonly allowedTools: readonly string[];
      readonly disallowedTools: readonly string[];
    };
    readonly kimi?: { readonly mode: string };
    readonly generic?: { readonly args: readonly string[] };
  };
}

// `start_run`'s request, keys in the order they are sent.
export interface StartRequest {
  readonly taskId: string;
  readonly runId: string;
  readonly memberId: string;
  readonly runtime: RuntimeRecord;
  // Empty asks for the tool's own default model.
  readonly model: string;
  readonly reasoningEffort?: string;
  readonly sessionId?: string;
  readonly codexStreaming?: boolean;
  readonly directory: string;
  readonly additionalDirectories?: readonly string[];
  readonly prompt: string;
}

// What the page needs of a permission request to answer it.
export interface PermissionRequestRef {
  runId: string;
  memberId: string;
  requestId: string;
}
