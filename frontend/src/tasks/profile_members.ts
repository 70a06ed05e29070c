// A task member's profile actions as store transforms: taking over a newer
// profile version, saving a member as a new profile, and adding a member made
// from a profile. Each checks against the workspace as it is when the update
// runs, so a profile, task or member removed meanwhile is refused by name.

import { AGENT_TEXTS, apply_profile_version, member_from_profile, profile_from_member } from "../agents";
import { assign, replace_at, type AgentProfile, type TaskMember, type TaskRecord, type WorkspaceSettings, type WorkspaceSnapshot } from "../state";
import { task_has_running_member } from "./activity";
import { max_parallel } from "./members";
import { refuse_with } from "./messages";
import type { BothTexts, Language } from "../text/both_texts";

export const PROFILE_MEMBER_TEXTS = {
  member_gone: { zh: "此任务成员已不存在。", en: "This task member no longer exists." },
  task_gone: { zh: "任务已不存在。", en: "Task no longer exists." },
  wait_for_run: { zh: "请等待当前运行结束后再添加成员。", en: "Wait for the current run to end before adding a member." },
  team_full: { zh: "成员数量已达到并行上限。", en: "Member count has reached the parallel limit." },
} satisfies Record<string, BothTexts>;

function find_profile(snapshot: WorkspaceSnapshot, profile_id: string): AgentProfile {
  return snapshot.agents.find((profile) => profile.id === profile_id) ?? refuse_with(AGENT_TEXTS.profile_gone);
}

// The task and the member's place in it, or the refusal of a member gone.
function find_member(snapshot: WorkspaceSnapshot, task_id: string, member_id: string): { task: TaskRecord; at: number; index: number } {
  const index = snapshot.tasks.findIndex((task) => task.id === task_id);
  const task = snapshot.tasks[index];
  const at = task === undefined ? -1 : task.members.findIndex((member) => member.id === member_id);
  if (task === undefined || at < 0) refuse_with(PROFILE_MEMBER_TEXTS.member_gone);
  return { task, at, index };
}

function with_member(snapshot: WorkspaceSnapshot, task_id: string, member_id: string, member: TaskMember): WorkspaceSnapshot {
  const { task, at, index } = find_member(snapshot, task_id, member_id);
  const members = replace_at(task.members, at, member);
  return assign(snapshot, { tasks: replace_at(snapshot.tasks, index, assign(task, { members })) });
}

// The member takes the linked profile's current version, keeping what was
// changed for its task.
export function apply_member_profile(snapshot: WorkspaceSnapshot, task_id: string, member_id: string): WorkspaceSnapshot {
  const { task, at } = find_member(snapshot, task_id, member_id);
  const member = task.members[at];
  const profile = find_profile(snapshot, member.agentProfileId ?? "");
  return with_member(snapshot, task_id, member_id, apply_profile_version(member, profile).member);
}

// A new profile from the member's settings, which the member is then linked to.
export function save_member_as_profile(
  snapshot: WorkspaceSnapshot, task_id: string, member_id: string, name: string, language: Language,
): WorkspaceSnapshot {
  const { task, at } = find_member(snapshot, task_id, member_id);
  const member = task.members[at];
  const profile = profile_from_member(member, snapshot.settings, name, language);
  const linked = assign(member, { agentProfileId: profile.id, agentProfileVersion: profile.version });
  return assign(with_member(snapshot, task_id, member_id, linked), { agents: [...snapshot.agents, profile] });
}

// Why a profile member cannot be added to the task now, if it cannot.
export function add_profile_member_block(task: TaskRecord, settings: WorkspaceSettings): BothTexts | undefined {
  if (task_has_running_member(task)) return PROFILE_MEMBER_TEXTS.wait_for_run;
  if (task.members.length >= max_parallel(settings)) return PROFILE_MEMBER_TEXTS.team_full;
  return undefined;
}

// A member made from the profile joins the task; a task that had members
// becomes a team.
export function add_profile_member(snapshot: WorkspaceSnapshot, task_id: string, profile_id: string): WorkspaceSnapshot {
  const profile = find_profile(snapshot, profile_id);
  const index = snapshot.tasks.findIndex((task) => task.id === task_id);
  const task = snapshot.tasks[index] ?? refuse_with(PROFILE_MEMBER_TEXTS.task_gone);
  const block = add_profile_member_block(task, snapshot.settings);
  if (block !== undefined) refuse_with(block);
  const member = member_from_profile(profile);
  const changed = assign(task, { members: [...task.members, member], mode: task.members.length > 0 ? "team" : "solo" });
  return assign(snapshot, { tasks: replace_at(snapshot.tasks, index, changed) });
}
