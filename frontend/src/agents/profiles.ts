// Agent profiles: reusable, versioned descriptions of a team member. Each
// saved change adds a revision; a profile saved unchanged stays as it is.

import type { AgentProfile, AgentProfileFields, ReasoningEffort, WorkspaceSettings } from "../state";
import { new_id, now_iso } from "../state/ids";
import { linked_model, validate_reasoning_effort } from "../runtimes/efforts";
import { cut_utf16 } from "../text/cut";
import { AGENT_TEXTS, FIELD_LABELS, PROFILE_FIELDS } from "./messages";
import { type BothTexts, type Language, pick_text, Refusal } from "../text/both_texts";

const NAME_LIMIT = 80;
const COPY_PREFIX_UNITS = 75;

export function validate_agent_profile(fields: AgentProfileFields, settings: WorkspaceSettings): BothTexts | undefined {
  const name = (fields.name ?? "").trim();
  if (name === "") return AGENT_TEXTS.name_blank;
  if (name.length > NAME_LIMIT) return AGENT_TEXTS.name_long;
  if ((fields.role ?? "").trim() === "") return AGENT_TEXTS.role_blank;
  const runtime = settings.runtimes.find((candidate) => candidate.id === fields.runtimeId);
  if (runtime === undefined) return AGENT_TEXTS.runtime_missing;
  const model = linked_model(runtime, settings.models, fields.modelId ?? "");
  return validate_reasoning_effort(runtime, model, fields.reasoningEffort ?? model?.reasoningEffort ?? "inherit");
}

function check(fields: AgentProfileFields, settings: WorkspaceSettings): void {
  const refusal = validate_agent_profile(fields, settings);
  if (refusal !== undefined) throw new Refusal(refusal);
}

// The seven profile fields alone, as a revision keeps them.
function fields_of(profile: AgentProfileFields): AgentProfileFields {
  return {
    name: profile.name,
    role: profile.role,
    instructions: profile.instructions,
    description: profile.description,
    runtimeId: profile.runtimeId,
    modelId: profile.modelId,
    ...(profile.reasoningEffort !== undefined ? { reasoningEffort: profile.reasoningEffort } : {}),
  };
}

function first_version(fields: AgentProfileFields, summary: string, goal_ids: readonly string[]): AgentProfile {
  const now = now_iso();
  return {
    id: new_id(),
    ...fields,
    version: 1,
    enabled: true,
    assignedGoalIds: [...new Set(goal_ids)],
    createdAt: now,
    updatedAt: now,
    history: [{ version: 1, createdAt: now, summary, snapshot: fields }],
  };
}

export interface NewProfileInput {
  readonly name: string;
  readonly role?: string;
  readonly instructions?: string;
  readonly description?: string;
  readonly runtimeId?: string;
  readonly modelId?: string;
  readonly reasoningEffort?: ReasoningEffort;
  readonly assignedGoalIds?: readonly string[];
}

// The runtime a new profile starts with: the workspace's default while it is
// registered, else the first enabled runtime, else the first one ("" with
// none). A default of "" (runtimes set up later) is no choice.
export function new_profile_runtime(settings: WorkspaceSettings): string {
  const { runtimes, defaultRuntime } = settings;
  const chosen = runtimes.find((runtime) => runtime.id === defaultRuntime)
    ?? runtimes.find((runtime) => runtime.enabled) ?? runtimes[0];
  return chosen?.id ?? "";
}

export function create_agent_profile(settings: WorkspaceSettings, input: NewProfileInput, language: Language): AgentProfile {
  const wanted = input.runtimeId ?? settings.defaultRuntime;
  const fallback = settings.runtimes.find((runtime) => runtime.id === wanted) ?? settings.runtimes[0];
  const role = (input.role ?? "").trim();
  const fields = fields_of({
    name: (input.name ?? "").trim(),
    role: role === "" ? pick_text(AGENT_TEXTS.default_role, language) : role,
    instructions: (input.instructions ?? "").trim(),
    description: (input.description ?? "").trim(),
    runtimeId: input.runtimeId ?? fallback?.id ?? "",
    modelId: input.modelId ?? "",
    ...(input.reasoningEffort !== undefined ? { reasoningEffort: input.reasoningEffort } : {}),
  });
  check(fields, settings);
  return first_version(fields, pick_text(AGENT_TEXTS.created, language), input.assignedGoalIds ?? []);
}

const TRIMMED = new Set<string>(["name", "role", "instructions", "description"]);

// The changes overlay the stored fields (texts trimmed; an effort changed to
// undefined is removed). Nothing changed: the very profile.
export function update_agent_profile(
  profile: AgentProfile,
  changes: Partial<AgentProfileFields>,
  settings: WorkspaceSettings,
  language: Language,
): AgentProfile {
  const overlaid: Record<string, unknown> = { ...fields_of(profile) };
  for (const [key, value] of Object.entries(changes)) {
    if (!(PROFILE_FIELDS as readonly string[]).includes(key)) continue;
    if (value === undefined) delete overlaid[key];
    else overlaid[key] = TRIMMED.has(key) && typeof value === "string" ? value.trim() : value;
  }
  const fields = fields_of(overlaid as unknown as AgentProfileFields);
  check(fields, settings);
  const changed = PROFILE_FIELDS.filter((key) => fields[key] !== profile[key]);
  if (changed.length === 0) return profile;
  const labels = changed.map((key) => pick_text(FIELD_LABELS[key], language));
  const summary = pick_text(AGENT_TEXTS.updated, language) + labels.join(pick_text(AGENT_TEXTS.label_separator, language));
  const version = profile.version + 1;
  const now = now_iso();
  // The stored effort goes with the other fields: cleared, it is absent.
  const rest: Record<string, unknown> = { ...profile };
  delete rest.reasoningEffort;
  return {
    ...(rest as Omit<AgentProfile, "reasoningEffort">),
    ...fields,
    version,
    updatedAt: now,
    history: [...profile.history, { version, createdAt: now, summary, snapshot: fields }],
  };
}

// An independent copy at version 1; no check runs, so a profile whose
// runtime was removed can still be copied.
export function duplicate_agent_profile(profile: AgentProfile, language: Language): AgentProfile {
  const name = cut_utf16(profile.name, COPY_PREFIX_UNITS) + pick_text(AGENT_TEXTS.copy_suffix, language);
  const summary = `${pick_text(AGENT_TEXTS.copied_from, language)}${profile.name} v${profile.version}`;
  return first_version({ ...fields_of(profile), name }, summary, []);
}
