// The browser preview keeps the whole workspace as one JSON text in local
// storage. Before a version 1 text is first overwritten by a version 2
// workspace, a copy is kept under the ".backup" twin of the key. The text of
// the former brand's key is taken over once.

import type { WorkspaceSnapshot } from "../state";
import type { WorkspaceStorage } from "./storage";
import { refuse } from "../text/both_texts";

export const PREVIEW_KEY = "veltrane.preview.v1";
export const FORMER_PREVIEW_KEY = "lumentarium.preview.v1";
const backup_of = (key: string) => `${key}.backup`;

function is_quota_error(error: unknown): boolean {
  return error instanceof DOMException && (error.name === "QuotaExceededError" || error.code === 22);
}

// A refused write leaves the stored text as it was.
function write(storage: Storage, key: string, text: string): void {
  try {
    storage.setItem(key, text);
  } catch (error) {
    if (is_quota_error(error)) {
      refuse("浏览器存储空间已满，工作区未能保存。请在桌面应用中使用更大的工作区。",
        "Browser storage is full; the workspace was not saved. Use the desktop app for larger workspaces.");
    }
    throw error;
  }
}

function stored_version(text: string): unknown {
  try {
    return (JSON.parse(text) as { version?: unknown } | null)?.version;
  } catch {
    return undefined;
  }
}

export function take_over_former_key(storage: Storage): void {
  if (storage.getItem(PREVIEW_KEY) !== null) return;
  const former = storage.getItem(FORMER_PREVIEW_KEY);
  if (former === null) return;
  write(storage, PREVIEW_KEY, former);
  const former_backup = storage.getItem(backup_of(FORMER_PREVIEW_KEY));
  if (former_backup !== null && storage.getItem(backup_of(PREVIEW_KEY)) === null) write(storage, backup_of(PREVIEW_KEY), former_backup);
}

// Local storage answers at once; its failures become rejections all the same.
function answer<T>(work: () => T): Promise<T> {
  try {
    return Promise.resolve(work());
  } catch (error) {
    return Promise.reject(error);
  }
}

export function preview_storage(storage: Storage): WorkspaceStorage {
  // Whether the stored text may still be a version 1 text without its backup;
  // checked once, so that large workspaces are not parsed again on every save.
  let backup_checked = false;

  return {
    load_summary: () => answer(() => {
      take_over_former_key(storage);
      const text = storage.getItem(PREVIEW_KEY);
      return text === null ? null : JSON.parse(text) as unknown;
    }),
    load_task_history: () => Promise.resolve([]),
    save_snapshot_delta: (snapshot: WorkspaceSnapshot) => answer(() => {
      const text = JSON.stringify(snapshot);
      if (!backup_checked && snapshot.version === 2) {
        const stored = storage.getItem(PREVIEW_KEY);
        if (stored !== null && storage.getItem(backup_of(PREVIEW_KEY)) === null && stored_version(stored) === 1) {
          write(storage, backup_of(PREVIEW_KEY), stored);
        }
        backup_checked = true;
      }
      write(storage, PREVIEW_KEY, text);
    }),
    load_trace_events: () => Promise.resolve([]),
    active_runtime_turns: () => Promise.resolve([]),
    subscribe_runtime_events: () => Promise.resolve(() => undefined),
  };
}
