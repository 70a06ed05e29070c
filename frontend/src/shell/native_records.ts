// The records native commands answer with, as they cross the bridge.

export interface NamedPath {
  name: string;
  path: string;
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
export interface StartRequest {
  taskId: string;
  runId: string;
  memberId: string;
  runtime: Record<string, unknown>;
  model: string;
  reasoningEffort?: string;
  sessionId?: string;
  codexStreaming?: boolean;
  directory: string;
  additionalDirectories?: string[];
  prompt: string;
}

// What the page needs of a permission request to answer it.
export interface PermissionRequestRef {
  runId: string;
  memberId: string;
  requestId: string;
}
