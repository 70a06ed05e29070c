// Which system notifications one workspace change deserves: a task whose
// result was accepted, and a conversation run whose members all settled since
// the snapshot before. Runs stopped by the person or found interrupted, demo
// tasks and tasks whose history is still loading never notify.
import type { TaskRecord, TaskRun, WorkspaceSnapshot } from "../state";
import { cut_utf16 } from "../text/cut";
import { type BothTexts, type Language, pick_text } from "../text/both_texts";

export interface Notification {
  readonly title: string;
  readonly body: string;
}

const MAX_NAME_UNITS = 120;

const texts = {
  untitled: { zh: "未命名任务", en: "Untitled task" },
  task_completed: { zh: "任务已完成", en: "Task completed" },
  run_failed: { zh: "对话运行失败", en: "Conversation run failed" },
  run_failed_body: { zh: "：请在执行轨迹中查看错误。", en: ": See the error in the execution trace." },
  run_ended: { zh: "对话已结束", en: "Conversation ended" },
  run_ended_body: { zh: "：本次运行的回复已完成。", en: ": This run’s response is complete." },
} satisfies Record<string, BothTexts>;

// The task's title on one line, at most 120 UTF-16 units, never half a pair.
export function notification_name(title: string, language: Language): string {
  const name = cut_utf16(title.trim().replace(/\s+/g, " "), MAX_NAME_UNITS);
  return name === "" ? pick_text(texts.untitled, language) : name;
}

function run_finished(before: TaskRun | undefined, after: TaskRun): boolean {
  if (before === undefined || !before.members.some((member) => member.status === "running")) return false;
  return after.members.length > 0 && after.members.every(
    (member) => member.status !== "running" && member.status !== "stopped" && member.status !== "interrupted");
}

function run_notification(task: TaskRecord, run: TaskRun, name: string, language: Language): Notification {
  const step = run.stepId === undefined ? undefined : task.plan?.find((candidate) => candidate.id === run.stepId);
  const label = step === undefined ? name : `${name} · ${step.title}`;
  const failed = run.members.some((member) => member.status === "failed");
  return failed
    ? { title: pick_text(texts.run_failed, language), body: label + pick_text(texts.run_failed_body, language) }
    : { title: pick_text(texts.run_ended, language), body: label + pick_text(texts.run_ended_body, language) };
}

function task_notifications(before: TaskRecord, after: TaskRecord, language: Language): Notification[] {
  const name = notification_name(after.title, language);
  if (after.businessStatus === "done" && before.businessStatus !== "done") {
    return [{ title: pick_text(texts.task_completed, language), body: name }];
  }
  if (before.historyPending === true || after.historyPending === true || before.runs === after.runs) return [];
  const runs_before = new Map(before.runs.map((run) => [run.id, run]));
  return after.runs
    .filter((run) => run_finished(runs_before.get(run.id), run))
    .map((run) => run_notification(after, run, name, language));
}

export function notify_state_changes(
  before: WorkspaceSnapshot, after: WorkspaceSnapshot, language: Language,
): Notification[] {
  if (before.tasks === after.tasks) return [];
  // A change usually leaves every task in its place and most of them the
  // very same records: those are passed over without a lookup.
  let by_id: Map<string, TaskRecord> | undefined;
  const notes: Notification[] = [];
  after.tasks.forEach((task, index) => {
    const in_place = before.tasks[index];
    if (in_place === task) return;
    let previous: TaskRecord | undefined = in_place;
    if (previous?.id !== task.id) {
      by_id ??= new Map(before.tasks.map((candidate) => [candidate.id, candidate]));
      previous = by_id.get(task.id);
    }
    if (previous === undefined || previous === task || previous.demo === true || task.demo === true) return;
    notes.push(...task_notifications(previous, task, language));
  });
  return notes;
}
