// What a run records of its task and goal at its start, so that later edits
// never change what the run was asked to do.

import type { PlanStep, RunContext, TaskRecord, WorkspaceSnapshot } from "../state";

export function build_run_context(snapshot: WorkspaceSnapshot, task: TaskRecord, step?: PlanStep): RunContext {
  const goal = task.goalId === undefined ? undefined : snapshot.goals.find((candidate) => candidate.id === task.goalId);
  const context: RunContext = {
    ...(goal !== undefined ? { goal } : {}),
    task: {
      title: task.title,
      acceptance: task.acceptance ?? "",
      ...(task.goalId !== undefined ? { goalId: task.goalId } : {}),
      ...(task.parentTaskId !== undefined ? { parentTaskId: task.parentTaskId } : {}),
      businessStatus: task.businessStatus ?? "todo",
      ...(task.deadline !== undefined ? { deadline: task.deadline } : {}),
      ...(task.delivery !== undefined ? { delivery: task.delivery } : {}),
      requirementsVersion: task.requirementsVersion ?? 0,
    },
    ...(step !== undefined ? { step } : {}),
  };
  return structuredClone(context);
}
