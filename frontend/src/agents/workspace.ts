// Profiles in the workspace: adding one, and the changes of the agents page
// that are not a new version (enabling, goal links). A profile removed
// meanwhile is refused by name.

import { assign, replace_at, type AgentProfile, type WorkspaceSnapshot } from "../state";
import { now_iso } from "../state/ids";
import { AGENT_TEXTS } from "./messages";
import { Refusal } from "../text/both_texts";

export function add_profile(snapshot: WorkspaceSnapshot, profile: AgentProfile): WorkspaceSnapshot {
  return assign(snapshot, { agents: [...snapshot.agents, profile] });
}

// The stored profile changed by `change`; the very snapshot when it comes back the same.
export function change_profile(
  snapshot: WorkspaceSnapshot, profile_id: string, change: (profile: AgentProfile) => AgentProfile,
): WorkspaceSnapshot {
  const at = snapshot.agents.findIndex((profile) => profile.id === profile_id);
  if (at < 0) throw new Refusal(AGENT_TEXTS.profile_gone);
  const changed = change(snapshot.agents[at]);
  return changed === snapshot.agents[at] ? snapshot : assign(snapshot, { agents: replace_at(snapshot.agents, at, changed) });
}

export function set_profile_enabled(profile: AgentProfile, enabled: boolean): AgentProfile {
  return profile.enabled === enabled ? profile : assign(profile, { enabled, updatedAt: now_iso() });
}

// The goals the profile takes part in, without repeats; a disabled profile
// may drop links but not gain one.
export function set_goal_links(profile: AgentProfile, goal_ids: readonly string[]): AgentProfile {
  const links = [...new Set(goal_ids)];
  if (!profile.enabled && links.some((id) => !profile.assignedGoalIds.includes(id))) throw new Refusal(AGENT_TEXTS.disabled);
  const same = links.length === profile.assignedGoalIds.length && links.every((id, index) => id === profile.assignedGoalIds[index]);
  return same ? profile : assign(profile, { assignedGoalIds: links, updatedAt: now_iso() });
}
