// A person's changes to a task's members: the execution mode, adding and
// removing members. They write only the task's `members` and `mode`.

import { assign, type ReasoningEffort, type RuntimeConfig, type TaskMember, type TaskMode, type TaskRecord, type WorkspaceSettings } from "../state";
import { new_id } from "../state/ids";
import { task_has_running_member } from "./activity";
import { refuse_with, TASK_TEXTS } from "./messages";
import { type BothTexts, type Language, pick_text } from "../text/both_texts";

export const MEMBER_TEXTS = {
  testing_role: { zh: "测试 / 审查", en: "Testing / Review" },
  collaborator_role: { zh: "协作成员", en: "Collaborator" },
  add_member_limit: { zh: "添加成员（最多 {} 名）", en: "Add member (up to {})" },
  add_member_running: { zh: "添加成员前请先停止运行", en: "Stop the run before adding a member" },
} satisfies Record<string, BothTexts>;

export function max_parallel(settings: WorkspaceSettings): number {
  return settings.maxParallel ?? 3;
}

// "Add member (up to N)": the button's tooltip, and its refusal at the limit.
export function member_limit_text(settings: WorkspaceSettings): BothTexts {
  const limit = String(max_parallel(settings));
  return { zh: MEMBER_TEXTS.add_member_limit.zh.replace("{}", limit), en: MEMBER_TEXTS.add_member_limit.en.replace("{}", limit) };
}

// Why "Add member" is disabled, or nothing while it may add one.
export function add_member_block(task: TaskRecord, settings: WorkspaceSettings): BothTexts | undefined {
  if (task_has_running_member(task)) return MEMBER_TEXTS.add_member_running;
  return task.members.length >= max_parallel(settings) ? member_limit_text(settings) : undefined;
}

// A one-member task switched to team gets a second member for testing and
// review, on another enabled runtime where there is one.
export function switch_task_mode(task: TaskRecord, mode: TaskMode, settings: WorkspaceSettings, language: Language): TaskRecord {
  if (task.mode === mode) return task;
  if (task_has_running_member(task)) refuse_with(TASK_TEXTS.stop_first);
  const enabled = settings.runtimes.filter((runtime) => runtime.enabled);
  const first = task.members[0];
  if (mode === "solo" || task.members.length !== 1 || first === undefined || max_parallel(settings) <= 1 || enabled.length === 0) {
    return assign(task, { mode });
  }
  const runtime = enabled.find((candidate) => candidate.id !== first.runtimeId) ?? enabled[0];
  const second = {
    id: new_id(), name: runtime.name, role: pick_text(MEMBER_TEXTS.testing_role, language), runtimeId: runtime.id, modelId: runtime.defaultModel,
  };
  return assign(task, { mode, members: [...task.members, second] });
}

export function add_task_member(
  task: TaskRecord, settings: WorkspaceSettings, input: { role: string; runtimeId: string }, language: Language,
): TaskRecord {
  const block = add_member_block(task, settings);
  if (block !== undefined) refuse_with(block);
  const runtime = settings.runtimes.find((candidate) => candidate.id === input.runtimeId && candidate.enabled);
  if (runtime === undefined) refuse_with(TASK_TEXTS.runtime_unavailable);
  const role = input.role.trim() !== "" ? input.role.trim() : pick_text(MEMBER_TEXTS.collaborator_role, language);
  return assign(task, {
    members: [...task.members, { id: new_id(), name: runtime.name, role, runtimeId: runtime.id, modelId: runtime.defaultModel }],
  });
}

// The first member stays; nothing changes while a member runs.
export function remove_task_member(task: TaskRecord, member_id: string): TaskRecord {
  if (task_has_running_member(task)) refuse_with(TASK_TEXTS.stop_first);
  if (task.members[0]?.id === member_id || !task.members.some((member) => member.id === member_id)) return task;
  return assign(task, { members: task.members.filter((member) => member.id !== member_id) });
}

function with_member(task: TaskRecord, member_id: string, change: (member: TaskMember) => TaskMember): TaskRecord {
  const at = task.members.findIndex((member) => member.id === member_id);
  if (at < 0) return task;
  const changed = change(task.members[at]);
  return changed === task.members[at] ? task : assign(task, { members: task.members.map((member, index) => (index === at ? changed : member)) });
}

function without_effort(member: TaskMember): TaskMember {
  const rest: Omit<TaskMember, "reasoningEffort"> & { reasoningEffort?: ReasoningEffort } = { ...member };
  delete rest.reasoningEffort;
  return rest;
}

// A member moved to another runtime starts from that runtime's name and
// default model, without an effort of its own.
export function switch_member_runtime(task: TaskRecord, member_id: string, runtime: RuntimeConfig): TaskRecord {
  return with_member(task, member_id, (member) =>
    member.runtimeId === runtime.id ? member : without_effort({ ...member, runtimeId: runtime.id, name: runtime.name, modelId: runtime.defaultModel }));
}

// A new model resets the member's own effort, which belonged to the old one.
export function set_member_model(task: TaskRecord, member_id: string, model_id: string): TaskRecord {
  return with_member(task, member_id, (member) => (member.modelId === model_id ? member : without_effort({ ...member, modelId: model_id })));
}

// No effort: the model's default applies.
export function set_member_effort(task: TaskRecord, member_id: string, effort: ReasoningEffort | undefined): TaskRecord {
  return with_member(task, member_id, (member) => {
    if (member.reasoningEffort === effort) return member;
    return effort === undefined ? without_effort(member) : { ...member, reasoningEffort: effort };
  });
}
