// The stored workspace settings, read once before the first render so that
// language, theme and font apply from the start: natively from the workspace
// summary, in the browser preview from its stored text (under the former key
// when the current one is absent). The workspace store takes this over with
// its own summary load.
import { invoke, is_native_shell } from "./native_bridge";
import { preview_storage_key } from "./commands";

export const former_preview_storage_key = "lumentarium.preview.v1";

export type StoredSettings = Record<string, unknown>;

function settings_of(snapshot: unknown): StoredSettings | null {
  if (typeof snapshot !== "object" || snapshot === null) return null;
  const settings = (snapshot as { settings?: unknown }).settings;
  return typeof settings === "object" && settings !== null && !Array.isArray(settings) ? (settings as StoredSettings) : null;
}

function preview_settings(): StoredSettings | null {
  try {
    const text = localStorage.getItem(preview_storage_key) ?? localStorage.getItem(former_preview_storage_key);
    return text === null ? null : settings_of(JSON.parse(text));
  } catch {
    return null;
  }
}

// Null when nothing was stored or it cannot be read.
export async function read_stored_settings(): Promise<StoredSettings | null> {
  if (!is_native_shell) return preview_settings();
  return settings_of(await invoke<unknown>("load_workspace_summary"));
}
