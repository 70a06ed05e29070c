// Bringing what a scan found into the settings: runtimes the user has not
// changed are rebuilt from the scan, edited ones are kept, and the models
// found for a runtime are merged into the model list without duplicates.

import { agent_record } from "../runtimes/adapters";
import { is_reasoning_effort } from "../runtimes/efforts";
import { is_runtime_usable } from "../runtimes/permissions";
import {
  RUNTIME_ADAPTERS, type ModelEntry, type ReasoningEffort, type RuntimeAdapter, type RuntimeConfig, type WorkspaceSettings,
  type WorkspaceSnapshot,
} from "../state";
import { default_runtimes, default_settings } from "../state/defaults";
import { deep_equal_sorted } from "./deep_equal";
import type { DiscoveredModel, DiscoveredRuntime, DiscoveryReport } from "./report";
import type { Language } from "../text/both_texts";

const LANGUAGES: readonly Language[] = ["en", "zh"];

// The defaults in both interface languages: their descriptions are stored in
// the language current when they were made, and either is untouched.
const defaults_by_id = (language: Language) => new Map(default_runtimes(language).map((runtime) => [runtime.id, runtime]));
const DEFAULTS_BY_LANGUAGE = new Map(LANGUAGES.map((language) => [language, defaults_by_id(language)]));
const DEFAULT_SETTINGS = LANGUAGES.map(default_settings);

// No onboarding record, only demo tasks and the settings a new workspace starts with.
export function is_pristine_workspace(snapshot: WorkspaceSnapshot): boolean {
  return snapshot.onboarding === undefined
    && snapshot.tasks.every((task) => task.demo === true)
    && DEFAULT_SETTINGS.some((defaults) => deep_equal_sorted(snapshot.settings, defaults));
}

// The runtimes still as the defaults or the last import made them.
export function untouched_runtime_ids(settings: WorkspaceSettings, managed: readonly RuntimeConfig[]): Set<string> {
  const managed_by_id = new Map(managed.map((runtime) => [runtime.id, runtime]));
  const ids = new Set<string>();
  for (const runtime of settings.runtimes) {
    const references = [...LANGUAGES.map((language) => DEFAULTS_BY_LANGUAGE.get(language)?.get(runtime.id)), managed_by_id.get(runtime.id)];
    if (references.some((reference) => reference !== undefined && deep_equal_sorted(runtime, reference))) ids.add(runtime.id);
  }
  return ids;
}

export function runtime_matches(runtime: RuntimeConfig, found: DiscoveredRuntime): boolean {
  if (runtime.adapter !== found.adapter) return false;
  const executable = runtime.executable.trim();
  return executable === found.executable || executable === found.probe.path;
}

export function model_matches(entry: ModelEntry, found: DiscoveredModel, runtime_id: string): boolean {
  return entry.runtimeIds.includes(runtime_id)
    && (entry.modelId === found.modelId || (found.aliases ?? []).includes(entry.modelId));
}

function efforts_of(found: DiscoveredModel): ReasoningEffort[] | undefined {
  return found.supportedReasoningEfforts?.filter(is_reasoning_effort);
}

// The levels a discovered model lists, recorded as its runtime's agent keeps them.
export function merge_model_efforts(entry: ModelEntry, found: DiscoveredModel, runtime: RuntimeConfig): ModelEntry {
  const efforts = efforts_of(found);
  const keeps = agent_record(runtime.adapter).discovered_efforts;
  if (efforts === undefined || !keeps.by_runtime) return entry;
  return {
    ...entry,
    supportedReasoningEffortsByRuntime: { ...entry.supportedReasoningEffortsByRuntime, [runtime.id]: [...efforts] },
    ...(keeps.shared ? { supportedReasoningEfforts: [...efforts] } : {}),
  };
}

function as_adapter(adapter: string): RuntimeAdapter {
  return (RUNTIME_ADAPTERS as readonly string[]).includes(adapter) ? (adapter as RuntimeAdapter) : "generic";
}

// A runtime made anew from what the scan found.
function rebuilt_runtime(found: DiscoveredRuntime, language: Language): RuntimeConfig {
  const base: RuntimeConfig = DEFAULTS_BY_LANGUAGE.get(language)?.get(found.id)
    ?? { id: found.id, name: found.name, executable: "", adapter: "generic", enabled: false, args: [], defaultModel: "", description: "" };
  const adapter = as_adapter(found.adapter);
  return {
    ...base,
    executable: found.probe.path === "" ? found.executable : found.probe.path,
    adapter,
    enabled: found.probe.error === null && !agent_record(adapter).launch_set_by_user,
  };
}

function merge_models(models: ModelEntry[], found: DiscoveredRuntime, runtime: RuntimeConfig, new_id: () => string): void {
  for (const model of found.models) {
    if (model.modelId.trim() === "") continue;
    const matching = models.findIndex((entry) => model_matches(entry, model, runtime.id));
    if (matching >= 0) {
      models[matching] = merge_model_efforts(models[matching], model, runtime);
      continue;
    }
    const shared = models.findIndex((entry) => entry.modelId === model.modelId && (entry.providerId ?? "") === "");
    if (shared >= 0) {
      const entry = models[shared];
      models[shared] = merge_model_efforts({ ...entry, runtimeIds: [...entry.runtimeIds, runtime.id] }, model, runtime);
      continue;
    }
    const efforts = efforts_of(model);
    const entry: ModelEntry = {
      id: new_id(),
      modelId: model.modelId,
      name: model.name.trim() === "" ? model.modelId : model.name,
      providerId: "",
      runtimeIds: [runtime.id],
      enabled: true,
      reasoningEffort: "inherit",
      ...(efforts !== undefined && agent_record(runtime.adapter).discovered_efforts.shared_when_new ? { supportedReasoningEfforts: efforts } : {}),
    };
    models.push(merge_model_efforts(entry, model, runtime));
  }
}

// The model the tool itself uses by default, when the model list has it enabled.
function local_default_model(models: readonly ModelEntry[], found: DiscoveredRuntime): string {
  const selected = found.models.find((model) =>
    model.selected && models.some((entry) => entry.enabled && model_matches(entry, model, found.id)));
  return selected?.modelId ?? "";
}

export interface MergeRequest {
  readonly report: DiscoveryReport;
  readonly selected: ReadonlySet<string>;
  readonly requested_default: string | null;
  readonly pristine: boolean;
  readonly managed: readonly RuntimeConfig[];
  readonly language: Language;
  readonly new_id: () => string;
}

export function merge_discovered_runtimes(settings: WorkspaceSettings, request: MergeRequest): WorkspaceSettings {
  const { report, selected, requested_default, pristine, managed, language, new_id } = request;
  const candidates = report.runtimes.filter((found) => selected.has(found.id) && found.probe.found);
  const untouched = untouched_runtime_ids(settings, managed);
  let runtimes: RuntimeConfig[] = [...settings.runtimes];
  let default_runtime = settings.defaultRuntime ?? "";
  if (pristine) {
    runtimes = runtimes.map((runtime) => (runtime.enabled ? { ...runtime, enabled: false } : runtime));
    default_runtime = "";
  }
  const models: ModelEntry[] = [...settings.models];
  const replaced = new Set<string>();
  for (const found of candidates) {
    const index = runtimes.findIndex((runtime) => runtime.id === found.id);
    if (index < 0 || untouched.has(found.id)) {
      const rebuilt = rebuilt_runtime(found, language);
      if (index < 0) runtimes.push(rebuilt);
      else runtimes[index] = rebuilt;
      replaced.add(found.id);
    }
    const runtime = runtimes.find((candidate) => candidate.id === found.id);
    if (runtime !== undefined && runtime_matches(runtime, found)) merge_models(models, found, runtime, new_id);
  }
  for (const found of candidates) {
    if (!replaced.has(found.id)) continue;
    const index = runtimes.findIndex((runtime) => runtime.id === found.id);
    runtimes[index] = { ...runtimes[index], defaultModel: local_default_model(models, found) };
  }
  const usable = (id: string) => runtimes.some((runtime) => runtime.id === id && is_runtime_usable(runtime));
  if (requested_default !== null && selected.has(requested_default) && usable(requested_default)) default_runtime = requested_default;
  if (!usable(default_runtime)) default_runtime = runtimes.find(is_runtime_usable)?.id ?? "";
  return { ...settings, runtimes, models, defaultRuntime: default_runtime };
}

