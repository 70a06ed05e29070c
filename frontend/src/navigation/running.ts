// The running page's model: one row per member of every run of the real
// tasks, newest first, its filters, and each member's elapsed time.
import { event_time } from "../events/event_time";
import { in_language, type Language } from "../state/refusal";
import type { RunMember, TaskRecord, TaskRun } from "../state";

export interface RunningRow {
  readonly key: string;
  readonly task: TaskRecord;
  readonly run: TaskRun;
  readonly member: RunMember;
}

export type RunFilter = "running" | "attention" | "all";

// Rows are memoised per task by identity: a live event makes a new record
// only for the task it changed, so only that task's rows are built again.
const rows_of_task = new WeakMap<TaskRecord, readonly RunningRow[]>();

function task_rows(task: TaskRecord): readonly RunningRow[] {
  let rows = rows_of_task.get(task);
  if (rows === undefined) {
    rows = task.runs.flatMap((run) => run.members.map((member) => ({ key: `${task.id}/${run.id}/${member.id}`, task, run, member })));
    rows_of_task.set(task, rows);
  }
  return rows;
}

// Flattened task by task, run by run, member by member, then reversed.
export function running_rows(tasks: readonly TaskRecord[]): RunningRow[] {
  const rows: RunningRow[] = [];
  for (let task_index = tasks.length - 1; task_index >= 0; task_index -= 1) {
    const task = tasks[task_index];
    if (task.demo === true) continue;
    const own = task_rows(task);
    for (let index = own.length - 1; index >= 0; index -= 1) rows.push(own[index]);
  }
  return rows;
}

export function row_passes(row: RunningRow, filter: RunFilter): boolean {
  const status = row.member.status;
  if (filter === "running") return status === "running";
  if (filter === "attention") return status === "failed" || status === "interrupted" || status === "stopped";
  return true;
}

// The newest event time of each member of each run, per task.
const last_events = new WeakMap<TaskRecord, ReadonlyMap<string, number>>();

function last_event_at(task: TaskRecord, run_id: string, member_id: string): number | undefined {
  let times = last_events.get(task);
  if (times === undefined) {
    const found = new Map<string, number>();
    for (const event of task.events) {
      const key = `${event.runId}\u0000${event.memberId}`;
      const time = event_time(event.timestamp);
      if (time > (found.get(key) ?? 0)) found.set(key, time);
    }
    times = found;
    last_events.set(task, times);
  }
  return times.get(`${run_id}\u0000${member_id}`);
}

// A running member counts from the run's creation until now; a settled one
// until its last event in the run, so its time stands still.
export function elapsed_ms(row: RunningRow, now: number): number {
  const created = event_time(row.run.createdAt);
  if (created === 0) return 0;
  const end = row.member.status === "running" ? now : (last_event_at(row.task, row.run.id, row.member.id) ?? created);
  return Math.max(0, end - created);
}

const elapsed_texts = {
  seconds: { zh: "{s} 秒", en: "{s} sec" },
  minutes: { zh: "{m} 分 {s} 秒", en: "{m} min {s} sec" },
};

export function format_elapsed(ms: number, language: Language): string {
  const total = Math.floor(ms / 1000);
  const seconds = String(total % 60);
  if (total < 60) return in_language(elapsed_texts.seconds, language).replace("{s}", seconds);
  return in_language(elapsed_texts.minutes, language).replace("{m}", String(Math.floor(total / 60))).replace("{s}", seconds);
}

export function running_members_of_run(run: TaskRun): number {
  return run.members.filter((member) => member.status === "running").length;
}

// The goal a row belongs to: the run's snapshot of it, else the task's goal.
export function row_goal_title(row: RunningRow, goals: readonly { id: string; title: string }[]): string | undefined {
  const snapshot = row.run.context?.goal?.title;
  if (snapshot !== undefined) return snapshot;
  return row.task.goalId === undefined ? undefined : goals.find((goal) => goal.id === row.task.goalId)?.title;
}
