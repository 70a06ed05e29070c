// The model catalog and provider records, and the built-in runtimes'
// descriptions shown in the interface language.

import type { ModelEntry, ProviderEntry, RuntimeConfig } from "../state";
import { KNOWN_RUNTIMES } from "../state/known_runtimes";
import { validate_model_efforts } from "./efforts";
import { RUNTIME_TEXTS } from "./messages";
import { type BothTexts, type Language, pick_text } from "../text/both_texts";

// Checks one entry against the catalog it is stored in.
export function validate_model_entry(
  model: ModelEntry,
  models: readonly ModelEntry[],
  runtimes: readonly RuntimeConfig[],
): BothTexts | undefined {
  if ((model.name ?? "").trim() === "" || (model.modelId ?? "").trim() === "") return RUNTIME_TEXTS.model_names_blank;
  if (model.enabled && (model.runtimeIds ?? []).length === 0) return RUNTIME_TEXTS.model_without_runtime;
  const twin = models.some((other) => other.id !== model.id && other.modelId === model.modelId && other.providerId === model.providerId);
  if (twin) return RUNTIME_TEXTS.model_duplicate;
  return validate_model_efforts(model, runtimes);
}

const VARIABLE_NAME = /^[A-Za-z_][A-Za-z0-9_]*$/;

function is_plain_web_address(text: string): boolean {
  try {
    const url = new URL(text);
    return (url.protocol === "http:" || url.protocol === "https:") && url.username === "" && url.password === "";
  } catch {
    return false;
  }
}

// A provider names where its credential lives, never the credential.
export function validate_provider_entry(provider: ProviderEntry): BothTexts | undefined {
  if ((provider.name ?? "").trim() === "") return RUNTIME_TEXTS.provider_name_blank;
  const variable = provider.credentialEnv ?? "";
  if (variable !== "" && !VARIABLE_NAME.test(variable)) return RUNTIME_TEXTS.provider_credential_env;
  const base_url = provider.baseUrl ?? "";
  if (base_url !== "" && !is_plain_web_address(base_url)) return RUNTIME_TEXTS.provider_base_url;
  return undefined;
}

export const builtin_runtime_descriptions: ReadonlyMap<string, BothTexts> = new Map(
  KNOWN_RUNTIMES.map(({ id, description, shown_description }) => [id, shown_description ?? description]),
);

// Texts a built-in runtime's description may have been stored in.
const known_texts = new Map(KNOWN_RUNTIMES.map(({ id, description }) => {
  const row = builtin_runtime_descriptions.get(id) ?? description;
  return [id, new Set([row.zh, row.en, description.zh, description.en])];
}));

// A stored built-in description follows the interface language; any other
// description is shown as written.
export function runtime_description(runtime: RuntimeConfig, language: Language): string {
  const stored = runtime.description ?? "";
  const row = builtin_runtime_descriptions.get(runtime.id);
  return row !== undefined && known_texts.get(runtime.id)?.has(stored) === true ? pick_text(row, language) : stored;
}
