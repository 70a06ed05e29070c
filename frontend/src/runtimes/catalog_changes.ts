// Changes of the model catalog, the provider records and the runtimes list
// as the settings page makes them in its draft.

import { assign, type ModelEntry, type ProviderEntry, type RuntimeAdapter, type RuntimeConfig, type WorkspaceSettings } from "../state";

export function new_model_entry(id: string): ModelEntry {
  return { id, name: "", modelId: "", providerId: "", runtimeIds: [], enabled: true, reasoningEffort: "inherit" };
}

export function new_provider_entry(id: string): ProviderEntry {
  return { id, name: "", baseUrl: "", credentialEnv: "" };
}

export function new_runtime(id: string, name: string, adapter: RuntimeAdapter, executable: string): RuntimeConfig {
  return { id, name, executable, adapter, enabled: false, args: [], defaultModel: "", description: "" };
}

// An edited entry as it is stored: a new model id drops the effort lists
// read for the former one.
export function edited_model(former: ModelEntry | undefined, entry: ModelEntry): ModelEntry {
  if (former === undefined || former.modelId === entry.modelId) return entry;
  return assign(entry, { supportedReasoningEfforts: undefined, supportedReasoningEffortsByRuntime: undefined });
}

export interface StoredModel {
  readonly settings: WorkspaceSettings;
  // Whether some runtime's default model followed the change.
  readonly defaults_changed: boolean;
}

// Stores an entry (new or changed) and moves the default model of every
// runtime the former entry served: to the new model id while the entry is
// enabled and still linked to that runtime, else back to the runtime's own
// default.
export function store_model_entry(settings: WorkspaceSettings, entry: ModelEntry): StoredModel {
  const former = settings.models.find((model) => model.id === entry.id);
  const stored = edited_model(former, entry);
  const models = former === undefined ? [...settings.models, stored] : settings.models.map((model) => (model.id === entry.id ? stored : model));
  let defaults_changed = false;
  const runtimes = former === undefined ? settings.runtimes : settings.runtimes.map((runtime) => {
    if (runtime.defaultModel !== former.modelId || !(former.runtimeIds ?? []).includes(runtime.id)) return runtime;
    const still = stored.enabled && stored.runtimeIds.includes(runtime.id);
    const next = assign(runtime, { defaultModel: still ? stored.modelId : "" });
    defaults_changed ||= next !== runtime;
    return next;
  });
  return { settings: assign(settings, { models, runtimes }), defaults_changed };
}

export function store_provider_entry(settings: WorkspaceSettings, entry: ProviderEntry): WorkspaceSettings {
  const providers = settings.providers ?? [];
  const known = providers.some((provider) => provider.id === entry.id);
  return assign(settings, {
    providers: known ? providers.map((provider) => (provider.id === entry.id ? entry : provider)) : [...providers, entry],
  });
}
