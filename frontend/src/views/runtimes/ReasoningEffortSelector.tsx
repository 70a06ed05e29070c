// The reasoning-effort selector of the member panel, the recipient picker,
// the agents page and the model editor: the stored own value (possibly
// absent), the options the runtime and model allow and, where a model's
// default may apply, a "Model default" entry that clears the own value.
// Stored values that cannot be chosen stay visible as disabled entries, so a
// broken or outdated setting is never shown as something it is not.

import type { ChangeEvent } from "react";
import { effort_label, type EffortOption } from "../../runtimes";
import type { ReasoningEffort } from "../../state";
import { use_language } from "../../i18n/LanguageProvider";
import { Select } from "../ui";
import { EFFORT_SELECTOR_TEXTS as TEXTS } from "./effort_texts";
import type { BothTexts } from "../../text/both_texts";

// Entry values of our own start with two underscores; stored values that do
// count as invalid, so the two never meet.
const MODEL_DEFAULT = "__model_default";
const INVALID = "__invalid";

type Selection =
  | { readonly kind: "model-default" }
  | { readonly kind: "option"; readonly value: string }
  | { readonly kind: "invalid" }
  | { readonly kind: "unavailable"; readonly value: string };

export function effort_selection(value: unknown, options: readonly EffortOption[], model_default: boolean): Selection {
  if (value === undefined) return model_default ? { kind: "model-default" } : { kind: "option", value: "inherit" };
  if (typeof value !== "string" || value === "" || value.startsWith("__")) return { kind: "invalid" };
  return options.some((option) => option.value === value) ? { kind: "option", value } : { kind: "unavailable", value };
}

// The short form shown where space is tight.
export function effort_compact_label(selection: Selection): BothTexts {
  switch (selection.kind) {
    case "model-default":
      return TEXTS.model_default;
    case "invalid":
      return TEXTS.invalid_compact;
    default:
      return selection.value === "inherit" ? effort_label("inherit") : { zh: selection.value, en: selection.value };
  }
}

interface SelectorProps {
  readonly value: unknown;
  readonly options: readonly EffortOption[];
  readonly modelDefault: boolean;
  // The model's own effort, named after "Model default" in that entry.
  readonly defaultEffort?: string;
  readonly onChange: (value: ReasoningEffort | undefined) => void;
  readonly label: string;
  readonly disabled?: boolean;
}

export function ReasoningEffortSelector({ value, options, modelDefault, defaultEffort, onChange, label, disabled }: SelectorProps) {
  const { pick_text: text } = use_language();
  const selection = effort_selection(value, options, modelDefault);
  const selected = selection.kind === "model-default" ? MODEL_DEFAULT
    : selection.kind === "invalid" ? INVALID : selection.value;
  const choose = (event: ChangeEvent<HTMLSelectElement>) => {
    const chosen = event.target.value;
    if (chosen === MODEL_DEFAULT) onChange(undefined);
    else {
      const option = options.find((candidate) => candidate.value === chosen);
      if (option !== undefined) onChange(option.value);
    }
  };
  return (
    <Select
      className="effort-selector"
      aria-label={label}
      title={text(effort_compact_label(selection))}
      value={selected}
      onChange={choose}
      disabled={disabled}
    >
      {selection.kind === "invalid" && <option value={INVALID} disabled>{text(TEXTS.invalid)}</option>}
      {selection.kind === "unavailable" && (
        <option value={selection.value} disabled>{`${selection.value} · ${text(TEXTS.unavailable)}`}</option>
      )}
      {modelDefault && (
        <option value={MODEL_DEFAULT}>
          {text(TEXTS.model_default) + (defaultEffort === undefined ? "" : " · " + text(effort_label(defaultEffort)))}
        </option>
      )}
      {options.map((option) => <option key={option.value} value={option.value}>{text(option.label)}</option>)}
    </Select>
  );
}

interface RecordedProps {
  // The effective effort a past run recorded; absent in older runs.
  readonly effort: string | undefined;
  readonly label: string;
}

export function RecordedReasoningEffort({ effort, label }: RecordedProps) {
  const { pick_text } = use_language();
  const shown = effort === undefined || effort === "" ? TEXTS.not_recorded : effort_label(effort);
  return <span className="effort-recorded" aria-label={label}>{pick_text(shown)}</span>;
}
