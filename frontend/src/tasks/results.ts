// Whether a task may run, and its results with their review and status.

import { assign, type TaskBusinessStatus, type TaskRecord, type WorkspaceSnapshot } from "../state";
import { new_id, now_iso } from "../state/ids";
import { task_is_accepted } from "./acceptance";
import { task_has_running_member } from "./activity";
import { refuse_listing, refuse_with, TASK_TEXTS } from "./messages";
import type { BothTexts } from "../text/both_texts";

// Dependencies are checked, never started for the task.
export function check_task_runnable(snapshot: WorkspaceSnapshot, task: TaskRecord): void {
  if (task.demo === true) refuse_with(TASK_TEXTS.demo_task);
  const status = task.businessStatus ?? "todo";
  if (status === "done" || status === "cancelled") refuse_with(TASK_TEXTS.set_back);
  const waiting = (task.dependencies ?? []).flatMap((id): (string | BothTexts)[] => {
    const dependency = snapshot.tasks.find((candidate) => candidate.id === id);
    if (dependency === undefined) return [TASK_TEXTS.missing_task];
    return task_is_accepted(dependency) ? [] : [dependency.title];
  });
  if (waiting.length > 0) refuse_listing(TASK_TEXTS.dependencies_unaccepted, waiting);
}

export interface ResultInput {
  readonly summary: string;
  readonly evidence: string;
  readonly runId?: string;
}

export function submit_task_result(task: TaskRecord, input: ResultInput): TaskRecord {
  const summary = (input.summary ?? "").trim();
  if (summary === "") refuse_with(TASK_TEXTS.summary_blank);
  if (task_has_running_member(task)) refuse_with(TASK_TEXTS.submit_while_running);
  const run_id = input.runId === undefined || input.runId === "" ? undefined : input.runId;
  if (run_id !== undefined && !task.runs.some((run) => run.id === run_id)) refuse_with(TASK_TEXTS.result_run_missing);
  return {
    ...task,
    businessStatus: "review",
    results: [
      ...(task.results ?? []),
      {
        id: new_id(),
        summary,
        evidence: (input.evidence ?? "").trim(),
        ...(run_id !== undefined ? { runId: run_id } : {}),
        createdAt: now_iso(),
        verdict: "submitted",
        requirementsVersion: task.requirementsVersion ?? 0,
      },
    ],
  };
}

export function review_task_result(task: TaskRecord, result_id: string, accept: boolean, note: string): TaskRecord {
  if (task_has_running_member(task)) refuse_with(TASK_TEXTS.accept_while_running);
  const results = task.results ?? [];
  const index = results.findIndex((result) => result.id === result_id);
  if (index < 0) refuse_with(TASK_TEXTS.result_missing);
  const result = results[index];
  if (result.verdict !== "submitted") return task;
  const is_last = index === results.length - 1;
  if (accept) {
    if (!is_last) refuse_with(TASK_TEXTS.accept_older);
    if ((result.requirementsVersion ?? 0) !== (task.requirementsVersion ?? 0)) refuse_with(TASK_TEXTS.requirements_changed);
  }
  const review_note = (note ?? "").trim();
  if (review_note === "") refuse_with(TASK_TEXTS.evidence_blank);
  const reviewed = results.slice();
  reviewed[index] = { ...result, verdict: accept ? "accepted" : "rejected", reviewNote: review_note, reviewedAt: now_iso() };
  return {
    ...task,
    results: reviewed,
    ...(is_last ? { businessStatus: accept ? "done" : "in_progress" } : {}),
  };
}

export function set_task_status(task: TaskRecord, status: TaskBusinessStatus): TaskRecord {
  if (status === "done" && !task_is_accepted({ ...task, businessStatus: "done" })) refuse_with(TASK_TEXTS.done_unaccepted);
  if ((status === "done" || status === "cancelled") && task_has_running_member(task)) refuse_with(TASK_TEXTS.stop_first);
  return assign(task, { businessStatus: status });
}
