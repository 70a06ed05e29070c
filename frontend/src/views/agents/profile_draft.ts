// The agents page's editable copy of a profile: what an edit of one field
// clears, whether the copy differs from what is stored, and what the
// configuration's footer says about it.

import { PROFILE_FIELDS, validate_agent_profile } from "../../agents";
import type { AgentProfile, AgentProfileFields, WorkspaceSettings } from "../../state";
import type { BothTexts } from "../../text/both_texts";
import { AGENTS_TEXTS as T } from "./agents_texts";

export type ProfileDraft = AgentProfileFields;

export function draft_of(profile: AgentProfile): ProfileDraft {
  const { name, role, instructions, description, runtimeId, modelId, reasoningEffort } = profile;
  return { name, role, instructions, description, runtimeId, modelId, ...(reasoningEffort !== undefined ? { reasoningEffort } : {}) };
}

// Another runtime clears the model and effort; another model clears the
// effort: each belonged to what was chosen before it.
export function change_draft(draft: ProfileDraft, patch: Partial<ProfileDraft>): ProfileDraft {
  const next: ProfileDraft = { ...draft, ...patch };
  const runtime_changed = "runtimeId" in patch && patch.runtimeId !== draft.runtimeId;
  const model_changed = runtime_changed || ("modelId" in patch && patch.modelId !== draft.modelId);
  const cleared: Record<string, unknown> = { ...next, ...(runtime_changed ? { modelId: "" } : {}) };
  if (model_changed || ("reasoningEffort" in patch && patch.reasoningEffort === undefined)) delete cleared.reasoningEffort;
  return cleared as unknown as ProfileDraft;
}

const TRIMMED = new Set<string>(["name", "role", "instructions", "description"]);

// Whether saving the draft would make a new version: texts are compared as
// the save stores them, trimmed.
export function draft_edited(draft: ProfileDraft, profile: AgentProfile): boolean {
  return PROFILE_FIELDS.some((field) => {
    const value = draft[field];
    const shown = TRIMMED.has(field) && typeof value === "string" ? value.trim() : value;
    return shown !== profile[field];
  });
}

// The changes the save overlays on the stored profile: every field, an
// effort cleared in the draft as an explicit absence.
export function draft_changes(draft: ProfileDraft): Partial<ProfileDraft> {
  return { ...draft, reasoningEffort: draft.reasoningEffort };
}

export type FooterLine =
  | { readonly kind: "error"; readonly text: string }
  | { readonly kind: "invalid"; readonly text: BothTexts }
  | { readonly kind: "notice"; readonly text: BothTexts }
  | { readonly kind: "unsaved" }
  | { readonly kind: "saved"; readonly version: number };

// The footer says the first that holds: the last action's error, the
// edited draft's refusal, the last notice, then whether there is anything
// to save.
export function footer_line(
  profile: AgentProfile, draft: ProfileDraft | undefined, settings: WorkspaceSettings, error: string | null, notice: BothTexts | null,
): FooterLine {
  if (error !== null) return { kind: "error", text: error };
  const edited = draft !== undefined && draft_edited(draft, profile);
  const invalid = edited ? validate_agent_profile(draft, settings) : undefined;
  if (invalid !== undefined) return { kind: "invalid", text: invalid };
  if (notice !== null) return { kind: "notice", text: notice };
  return edited ? { kind: "unsaved" } : { kind: "saved", version: profile.version };
}

export function footer_text(line: FooterLine, pick: (texts: BothTexts) => string): string {
  switch (line.kind) {
    case "error":
      return line.text;
    case "invalid":
    case "notice":
      return pick(line.text);
    case "unsaved":
      return pick(T.unsaved);
    case "saved":
      return pick(T.saved) + pick(T.version_mark) + String(line.version);
  }
}
