// Whether the settings draft may be saved: the first failure, with the place
// the page moves to so that the person sees what to mend.

import { DRAFT_TEXTS, named } from "./draft_messages";
import { validate_model_efforts } from "./efforts";
import { validate_runtime_permissions } from "./permissions";
import { argument_text_error, permission_text_error, type PermissionListField, type SettingsDraft } from "./settings_draft";
import type { BothTexts } from "../text/both_texts";

export interface DraftFailure {
  readonly message: BothTexts;
  // The settings category the failure is shown in.
  readonly category: "runtimes" | "models" | "defaults";
  readonly runtime: string | null;
}

export function is_whole_parallel_count(value: unknown): boolean {
  return typeof value === "number" && Number.isInteger(value) && value >= 1 && value <= 8;
}

export function validate_settings_draft(draft: SettingsDraft): DraftFailure | undefined {
  const { runtimes, models } = draft.settings;
  const at_runtime = (id: string, message: BothTexts): DraftFailure => ({ message, category: "runtimes", runtime: id });
  for (const runtime of runtimes) {
    const error = argument_text_error(draft.argument_texts.get(runtime.id) ?? "[]");
    if (error !== undefined) return at_runtime(runtime.id, named(runtime.name, error));
  }
  for (const runtime of runtimes) {
    const texts = Object.entries(draft.permission_texts.get(runtime.id) ?? {});
    const unparsed = texts.map(([field, text]) => permission_text_error(field as PermissionListField, text)).find((error) => error !== undefined);
    const error = unparsed ?? validate_runtime_permissions(runtime);
    if (error !== undefined) return at_runtime(runtime.id, named(runtime.name, error));
  }
  const incomplete = runtimes.find((runtime) => runtime.name.trim() === "" || (runtime.enabled && runtime.executable.trim() === ""));
  if (incomplete !== undefined) return at_runtime(incomplete.id, DRAFT_TEXTS.runtime_incomplete);
  for (const model of models) {
    const error = validate_model_efforts(model, runtimes);
    if (error !== undefined) return { message: named(model.name, error), category: "models", runtime: null };
  }
  const { maxParallel, defaultRuntime } = draft.settings;
  if (maxParallel !== undefined && !is_whole_parallel_count(maxParallel)) {
    return { message: DRAFT_TEXTS.max_parallel, category: "defaults", runtime: null };
  }
  if ((defaultRuntime ?? "") !== "" && !runtimes.some((runtime) => runtime.id === defaultRuntime && runtime.enabled)) {
    return { message: DRAFT_TEXTS.default_runtime_disabled, category: "defaults", runtime: null };
  }
  return undefined;
}
