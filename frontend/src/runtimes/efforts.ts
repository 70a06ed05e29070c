// The reasoning-effort scale, the levels each runtime and model allow, and
// the effort a member actually runs with.

import type { ModelEntry, ReasoningEffort, RuntimeConfig, TaskMember } from "../state";
import { agent_record } from "./adapters";
import { reasoning_conflict_argument } from "./arguments";
import { fill, RUNTIME_TEXTS } from "./messages";
import { is_plain_object, own_entry } from "./own";
import { type BothTexts, Refusal } from "../text/both_texts";

const LABELS = new Map<string, BothTexts>([
  ["inherit", { zh: "运行时默认", en: "Runtime default" }],
  ["none", { zh: "关闭 · none", en: "Disabled · none" }],
  ["minimal", { zh: "最低 · minimal", en: "Minimal · minimal" }],
  ["low", { zh: "低 · low", en: "Low · low" }],
  ["medium", { zh: "中 · medium", en: "Medium · medium" }],
  ["high", { zh: "高 · high", en: "High · high" }],
  ["xhigh", { zh: "超高 · xhigh", en: "Extra high · xhigh" }],
  ["max", { zh: "最高 · max", en: "Maximum · max" }],
  ["ultra", { zh: "极限 · ultra", en: "Ultra · ultra" }],
]);

export function is_reasoning_effort(value: unknown): value is ReasoningEffort {
  return typeof value === "string" && LABELS.has(value);
}

// A value outside the scale is shown as itself.
export function effort_label(effort: string): BothTexts {
  return LABELS.get(effort) ?? { zh: effort, en: effort };
}

export interface EffortOption {
  readonly value: ReasoningEffort;
  readonly label: BothTexts;
}

// The levels a model entry records for this runtime, if it records any.
export function runtime_supported_efforts(runtime: RuntimeConfig, model: ModelEntry | undefined): readonly unknown[] | undefined {
  if (model === undefined) return undefined;
  const by_runtime: unknown = model.supportedReasoningEffortsByRuntime;
  if (is_plain_object(by_runtime)) {
    const entry = own_entry(by_runtime, runtime.id);
    if (entry !== undefined) return Array.isArray(entry) ? entry as unknown[] : [];
  }
  const runtime_ids = model.runtimeIds ?? [];
  const only_this = runtime_ids.length === 1 && runtime_ids[0] === runtime.id;
  if (!agent_record(runtime.adapter).reads_shared_efforts && !only_this) return undefined;
  const listed: unknown = model.supportedReasoningEfforts;
  return Array.isArray(listed) ? listed as unknown[] : undefined;
}

function on_scale(list: readonly unknown[]): ReasoningEffort[] {
  return list.filter((effort): effort is ReasoningEffort => is_reasoning_effort(effort) && effort !== "inherit");
}

function offered_levels(runtime: RuntimeConfig | undefined, model: ModelEntry | undefined): readonly ReasoningEffort[] {
  if (runtime === undefined) return [];
  const model_id = model?.modelId ?? runtime.defaultModel ?? "";
  const supported = runtime_supported_efforts(runtime, model);
  return agent_record(runtime.adapter).offered_efforts(model_id, supported === undefined ? undefined : on_scale(supported));
}

// `inherit` first, then the levels this runtime offers for this model.
export function effort_options(runtime: RuntimeConfig | undefined, model: ModelEntry | undefined): EffortOption[] {
  const values = [...new Set<ReasoningEffort>(["inherit", ...offered_levels(runtime, model)])];
  return values.map((value) => ({ value, label: effort_label(value) }));
}

function linked_runtimes(model: ModelEntry, runtimes: readonly RuntimeConfig[]): RuntimeConfig[] {
  const by_id = new Map(runtimes.map((runtime) => [runtime.id, runtime]));
  return (model.runtimeIds ?? []).flatMap((id) => by_id.get(id) ?? []);
}

// The options every runtime the model names offers, in the first one's order.
export function model_effort_options(model: ModelEntry, runtimes: readonly RuntimeConfig[]): EffortOption[] {
  const linked = linked_runtimes(model, runtimes);
  if (linked.length === 0) return effort_options(undefined, undefined);
  const [first, ...others] = linked.map((runtime) => effort_options(runtime, model));
  return first.filter((option) => others.every((options) => options.some((other) => other.value === option.value)));
}

function is_level_list(value: unknown): boolean {
  return Array.isArray(value) && (value as unknown[]).every((effort) => is_reasoning_effort(effort) && effort !== "inherit");
}

function effort_data_valid(model: ModelEntry): boolean {
  const listed: unknown = model.supportedReasoningEfforts;
  if (listed !== undefined && !is_level_list(listed)) return false;
  const by_runtime: unknown = model.supportedReasoningEffortsByRuntime;
  if (by_runtime === undefined) return true;
  return is_plain_object(by_runtime)
    && Object.entries(by_runtime).every(([id, list]) => id.trim() !== "" && is_level_list(list));
}

export function validate_model_efforts(model: ModelEntry, runtimes: readonly RuntimeConfig[]): BothTexts | undefined {
  if (!effort_data_valid(model)) return RUNTIME_TEXTS.effort_data_invalid;
  const effort: unknown = model.reasoningEffort;
  if (effort === undefined) return undefined;
  const offered = model_effort_options(model, runtimes).some((option) => option.value === effort);
  return offered ? undefined : RUNTIME_TEXTS.effort_not_shared;
}

export function validate_reasoning_effort(
  runtime: RuntimeConfig | undefined,
  model: ModelEntry | undefined,
  effort: unknown,
): BothTexts | undefined {
  if (!is_reasoning_effort(effort)) return RUNTIME_TEXTS.effort_invalid;
  if (!effort_options(runtime, model).some((option) => option.value === effort)) {
    return agent_record(runtime?.adapter).effort_refusal;
  }
  if (effort === "inherit" || runtime === undefined) return undefined;
  const conflict = reasoning_conflict_argument(runtime);
  return conflict === undefined ? undefined : fill(RUNTIME_TEXTS.effort_conflict, conflict);
}

// The enabled catalog entries a runtime may run, in catalog order.
export function runtime_models(runtime: RuntimeConfig | undefined, models: readonly ModelEntry[]): ModelEntry[] {
  if (runtime === undefined) return [];
  return models.filter((model) => model.enabled && (model.runtimeIds ?? []).includes(runtime.id));
}

// The enabled catalog entry for a model id on a runtime.
export function linked_model(runtime: RuntimeConfig, models: readonly ModelEntry[], model_id: string): ModelEntry | undefined {
  const id = model_id !== "" ? model_id : runtime.defaultModel ?? "";
  return models.find((model) => model.enabled && model.modelId === id && (model.runtimeIds ?? []).includes(runtime.id));
}

// The member's own effort, else its model's default, else the runtime's.
export function effective_reasoning_effort(
  member: Pick<TaskMember, "modelId" | "reasoningEffort">,
  runtime: RuntimeConfig,
  models: readonly ModelEntry[],
): ReasoningEffort {
  const model = linked_model(runtime, models, member.modelId ?? "");
  const effort = member.reasoningEffort ?? model?.reasoningEffort ?? "inherit";
  const refusal = validate_reasoning_effort(runtime, model, effort);
  if (refusal !== undefined) throw new Refusal(refusal);
  return effort;
}
