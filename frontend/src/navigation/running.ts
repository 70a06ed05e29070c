// The running page's model: one row per member of every run of the real
// tasks, newest first, its filters, and each member's elapsed time.
import { event_time } from "../events/event_time";
import { member_output_state } from "../events/member_output";
import { memo_by_identity, type RunMember, type TaskRecord, type TaskRun } from "../state";
import { type Language, pick_text } from "../text/both_texts";

export interface RunningRow {
  readonly key: string;
  readonly task: TaskRecord;
  readonly run: TaskRun;
  readonly member: RunMember;
}

export type RunFilter = "running" | "attention" | "all";

// A task's rows, newest first, as each filter shows them: built once per
// task record, since a live event makes a new record only for the task it
// changed. The demo task shows none.
type TaskRows = Readonly<Record<RunFilter, readonly RunningRow[]>>;

const NO_ROWS: TaskRows = { running: [], attention: [], all: [] };
const task_rows = memo_by_identity((task: TaskRecord): TaskRows => {
  const all = task.demo === true ? [] : task.runs.flatMap((run) => run.members.map((member) => ({ key: `${task.id}/${run.id}/${member.id}`, task, run, member }))).reverse();
  return all.length === 0 ? NO_ROWS : {
    running: all.filter((row) => row_passes(row, "running")),
    attention: all.filter((row) => row_passes(row, "attention")),
    all,
  };
});

export function row_passes(row: RunningRow, filter: RunFilter): boolean {
  const status = row.member.status;
  if (filter === "running") return status === "running";
  if (filter === "attention") return status === "failed" || status === "interrupted" || status === "stopped";
  return true;
}

// The rows one filter shows of one task list, and where each task's rows
// begin among them.
interface ShownRows {
  readonly tasks: readonly TaskRecord[];
  readonly rows: readonly RunningRow[];
  readonly starts: readonly number[];
}

// Flattened task by task, run by run, member by member, then reversed.
function listed(tasks: readonly TaskRecord[], filter: RunFilter): ShownRows {
  const rows: RunningRow[] = [];
  const starts: number[] = new Array<number>(tasks.length);
  for (let index = tasks.length - 1; index >= 0; index -= 1) {
    starts[index] = rows.length;
    for (const row of task_rows(tasks[index])[filter]) rows.push(row);
  }
  return { tasks, rows, starts };
}

// The rows of `tasks` from those of `before`, or null when a replaced record
// shows a different number of rows (then the list is built again). The
// rows keep their array while none of them changed.
function carried(before: ShownRows, tasks: readonly TaskRecord[], filter: RunFilter): ShownRows | null {
  if (before.tasks.length !== tasks.length) return null;
  let rows: RunningRow[] | null = null;
  for (let index = 0; index < tasks.length; index += 1) {
    const was = before.tasks[index];
    const task = tasks[index];
    if (was === task) continue;
    const old_rows = task_rows(was)[filter];
    const new_rows = task_rows(task)[filter];
    if (old_rows.length !== new_rows.length) return null;
    if (new_rows.length === 0) continue;
    rows ??= [...before.rows];
    rows.splice(before.starts[index], new_rows.length, ...new_rows);
  }
  return { tasks, rows: rows ?? before.rows, starts: before.starts };
}

// The last list each filter showed: a live event replaces one record in a
// new list of the same length, so it costs a pass of identity checks and
// the rows of the record it replaced, not a rebuild of every task's rows.
const last_shown = new Map<RunFilter, ShownRows>();

// One row per member of every run of the real tasks, newest first, as
// `filter` shows them.
export function running_rows(tasks: readonly TaskRecord[], filter: RunFilter = "all"): readonly RunningRow[] {
  const last = last_shown.get(filter);
  if (last?.tasks === tasks) return last.rows;
  const shown = (last === undefined ? null : carried(last, tasks, filter)) ?? listed(tasks, filter);
  last_shown.set(filter, shown);
  return shown.rows;
}

// A member's time counts from its run's creation (0: unknown); a running
// member's until now, a settled one's until its last event in the run
// (`until`), so its time stands still.
export interface ElapsedBounds {
  readonly since: number;
  readonly until: number | null;
}

export function elapsed_bounds(row: RunningRow): ElapsedBounds {
  const since = event_time(row.run.createdAt);
  if (row.member.status === "running") return { since, until: null };
  // The member's output state is carried from event to event, so this costs
  // no walk over the task's events.
  const last = member_output_state(row.task, row.run, row.member).activity.lastEventAt;
  return { since, until: last === undefined ? since : event_time(last) };
}

// A settled member's last event is among its task's events: while they are
// still in storage (a task not opened since the start) its time is not known.
export function elapsed_known(row: RunningRow): boolean {
  return row.member.status === "running" || row.task.historyPending !== true;
}

// The tasks whose events the rows need, in the rows' order, each once.
export function tasks_awaiting_history(rows: readonly RunningRow[]): readonly string[] {
  const ids = new Set<string>();
  for (const row of rows) if (!elapsed_known(row)) ids.add(row.task.id);
  return [...ids];
}

export function elapsed_between({ since, until }: ElapsedBounds, now: number): number {
  return since === 0 ? 0 : Math.max(0, (until ?? now) - since);
}

export function elapsed_ms(row: RunningRow, now: number): number {
  return elapsed_between(elapsed_bounds(row), now);
}

const elapsed_texts = {
  seconds: { zh: "{s} 秒", en: "{s} sec" },
  minutes: { zh: "{m} 分 {s} 秒", en: "{m} min {s} sec" },
};

export function format_elapsed(ms: number, language: Language): string {
  const total = Math.floor(ms / 1000);
  const seconds = String(total % 60);
  if (total < 60) return pick_text(elapsed_texts.seconds, language).replace("{s}", seconds);
  return pick_text(elapsed_texts.minutes, language).replace("{m}", String(Math.floor(total / 60))).replace("{s}", seconds);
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
