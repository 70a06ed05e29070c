// Where a profile is used, and what its runtime's permissions amount to.

import { agent_record } from "../runtimes/adapters";
import type { RunMember, RuntimeConfig, TaskRecord, TaskRun } from "../state";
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

// What the runtime's permissions amount to on the agent pages: its agent
// record's summary, or, for a runtime of another kind, that its own settings decide.
export function profile_permission_summary(runtime: RuntimeConfig | undefined): BothTexts {
  if (runtime === undefined) return AGENT_TEXTS.runtime_unregistered;
  return agent_record(runtime.adapter).permission_summary(runtime.permissions ?? {}) ?? AGENT_TEXTS.runtime_controls;
}
