// Where a profile is used, and what its runtime's permissions amount to.

import type { RunMember, RuntimeConfig, RuntimePermissions, TaskRecord, TaskRun } from "../state";
import { AGENT_TEXTS } from "./messages";
import type { BothTexts } from "../text/both_texts";

export interface ProfileExecution {
  readonly task: TaskRecord;
  readonly run: TaskRun;
  readonly member: RunMember;
}

export interface ProfileUsage {
  readonly executions: readonly ProfileExecution[];
  readonly active: readonly ProfileExecution[];
  readonly tasks: readonly TaskRecord[];
}

export function profile_usage(profile_id: string, tasks: readonly TaskRecord[]): ProfileUsage {
  const real = tasks.filter((task) => task.demo !== true);
  const executions = real
    .flatMap((task) => task.runs.flatMap((run) => run.members
      .filter((member) => member.agentProfileId === profile_id)
      .map((member) => ({ task, run, member }))))
    // Newest run first; the sort is stable, so one run's members keep their order.
    .sort((left, right) => left.run.createdAt < right.run.createdAt ? 1 : left.run.createdAt > right.run.createdAt ? -1 : 0);
  const used = new Set(executions.map((execution) => execution.task));
  return {
    executions,
    active: executions.filter((execution) => execution.member.status === "running"),
    tasks: real.filter((task) => used.has(task) || task.members.some((member) => member.agentProfileId === profile_id)),
  };
}

function both(parts: readonly (string | BothTexts)[]): BothTexts {
  const pick = (language: "zh" | "en") => parts.map((part) => typeof part === "string" ? part : part[language]).join("");
  return { zh: pick("zh"), en: pick("en") };
}

const COLON = { zh: "：", en: ": " };

// Each agent's permission profile as the agent pages summarise it; a runtime
// of another kind is controlled by its own settings.
const SUMMARIES: ReadonlyMap<string, (permissions: RuntimePermissions) => BothTexts> = new Map([
  ["codex", ({ codex }: RuntimePermissions) => codex === undefined ? AGENT_TEXTS.codex_inherits : both([
    AGENT_TEXTS.file_access, COLON, codex.sandbox, " · ", AGENT_TEXTS.network, COLON, codex.network, " · ",
    AGENT_TEXTS.additional_directories, " ", String(codex.additionalDirectories.length),
  ])],
  ["claude", ({ claude }: RuntimePermissions) => claude === undefined ? AGENT_TEXTS.claude_inherits : both([
    AGENT_TEXTS.permission_mode, COLON, claude.mode, " · ", AGENT_TEXTS.additional_directories, " ",
    String(claude.additionalDirectories.length), " · ", AGENT_TEXTS.allow_deny_rules, " ",
    String(claude.allowedTools.length), " / ", String(claude.disallowedTools.length),
  ])],
]);

export function profile_permission_summary(runtime: RuntimeConfig | undefined): BothTexts {
  if (runtime === undefined) return AGENT_TEXTS.runtime_unregistered;
  return SUMMARIES.get(runtime.adapter)?.(runtime.permissions ?? {}) ?? AGENT_TEXTS.runtime_controls;
}
