// The six runtimes a new workspace starts with, in the order settings list
// them; setup compares a workspace against this list to learn whether it still
// holds the untouched defaults.

import { KNOWN_RUNTIMES } from "./known_runtimes";
import type { RuntimeConfig, WorkspaceSettings } from "./snapshot";
import { type Language, pick_text } from "../text/both_texts";

// Descriptions are stored in the language current when they are made.
export function default_runtimes(language: Language): RuntimeConfig[] {
  return KNOWN_RUNTIMES.map(({ id, name, executable, adapter, enabled, description }) => ({
    id, name, executable, adapter, enabled,
    args: [],
    defaultModel: "",
    description: pick_text(description, language),
  }));
}

// The runtimes that a workspace without them gets back, turned off, at load.
export const RESTORED_RUNTIMES: readonly RuntimeConfig[] = KNOWN_RUNTIMES.flatMap(({ id, name, executable, adapter, restored_at_load }) =>
  restored_at_load === undefined ? [] : [{ id, name, executable, adapter, enabled: false, args: [], defaultModel: "", description: restored_at_load }]);

export function default_settings(language: Language): WorkspaceSettings {
  return {
    runtimes: default_runtimes(language),
    models: [],
    providers: [],
    defaultRuntime: "codex",
    defaultMode: "solo",
    maxParallel: 3,
    defaultDirectory: "",
    theme: "system",
  };
}
