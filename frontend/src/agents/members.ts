// Task members made from profiles, and a member taking over a newer profile
// version while keeping what was changed for its task.

import { assign, type AgentProfile, type AgentProfileFields, type TaskMember, type WorkspaceSettings } from "../state";
import { new_id } from "../state/ids";
import { AGENT_TEXTS } from "./messages";
import { create_agent_profile } from "./profiles";
import { type Language, Refusal } from "../text/both_texts";

// The fields a member inherits, in the order they are applied; the
// description stays with the profile.
const INHERITED = ["name", "role", "instructions", "runtimeId", "modelId", "reasoningEffort"] as const;
type InheritedField = (typeof INHERITED)[number];
// Runtime, model and effort only make sense together: one changed keeps all three.
const RUNTIME_GROUP: ReadonlySet<InheritedField> = new Set(["runtimeId", "modelId", "reasoningEffort"]);

function inherited(source: Partial<AgentProfileFields> | TaskMember, field: InheritedField): string | undefined {
  const value = source[field];
  // An absent instruction is an empty one.
  return field === "instructions" ? value ?? "" : value;
}

export function member_from_profile(profile: AgentProfile): TaskMember {
  if (!profile.enabled) throw new Refusal(AGENT_TEXTS.disabled);
  return {
    id: new_id(),
    name: profile.name,
    role: profile.role,
    instructions: profile.instructions,
    runtimeId: profile.runtimeId,
    modelId: profile.modelId,
    ...(profile.reasoningEffort !== undefined ? { reasoningEffort: profile.reasoningEffort } : {}),
    agentProfileId: profile.id,
    agentProfileVersion: profile.version,
  };
}

export interface AppliedVersion {
  readonly member: TaskMember;
  readonly preservedFields: readonly InheritedField[];
}

export function apply_profile_version(member: TaskMember, profile: AgentProfile): AppliedVersion {
  if (member.agentProfileId !== profile.id) throw new Refusal(AGENT_TEXTS.not_linked);
  const revision = profile.history.find((entry) => entry.version === member.agentProfileVersion);
  if (revision === undefined) throw new Refusal(AGENT_TEXTS.version_missing);
  const base = revision.snapshot;
  const differs = (field: InheritedField) => inherited(member, field) !== inherited(base, field);
  const group_overridden = [...RUNTIME_GROUP].some(differs);
  const preserved: InheritedField[] = [];
  const taken: Partial<Record<InheritedField, string | undefined>> = {};
  for (const field of INHERITED) {
    if ((group_overridden && RUNTIME_GROUP.has(field)) || differs(field)) preserved.push(field);
    else taken[field] = profile[field];
  }
  return {
    member: assign(member, { ...taken, agentProfileVersion: profile.version } as Partial<TaskMember>),
    preservedFields: preserved,
  };
}

export function profile_from_member(member: TaskMember, settings: WorkspaceSettings, name: string, language: Language): AgentProfile {
  return create_agent_profile(settings, {
    name,
    role: member.role,
    instructions: member.instructions ?? "",
    runtimeId: member.runtimeId,
    modelId: member.modelId,
    ...(member.reasoningEffort !== undefined ? { reasoningEffort: member.reasoningEffort } : {}),
  }, language);
}
