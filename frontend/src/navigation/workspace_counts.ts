// The sidebar's figures: the counts beside its entries and the recent tasks.
import { memo_by_identity, replaced_places, type TaskRecord, type WorkspaceSnapshot } from "../state";
import { is_listed } from "./task_list";

const RECENT_TASKS = 12;

export function has_running_member(task: TaskRecord): boolean {
  return task.runs.some((run) => run.members.some((member) => member.status === "running"));
}

// Real tasks: neither the demo nor a goal's assistant conversation.
export function is_real_task(task: TaskRecord): boolean {
  return task.demo !== true && task.kind !== "goal_assistant";
}

// Per task by identity: a live event makes a new record only for its own task.
const running_in_task = memo_by_identity((task: TaskRecord): number => {
  let count = 0;
  for (const run of task.runs) {
    for (const member of run.members) if (member.status === "running") count += 1;
  }
  return count;
});

export interface WorkspaceCounts {
  readonly goals: number;
  readonly agents: number;
  readonly tasks: number;
  readonly running: number;
}

// What the sidebar shows of one task list. A live event replaces one record
// in a new list of the same length: the figures of the list before carry
// over and only the replaced records are looked at again, so a stream of
// events costs a pass of identity checks, not a scan of every task.
interface ListFigures {
  readonly tasks: readonly TaskRecord[];
  readonly real: number;
  readonly running: number;
  // Where the recent tasks stand in `tasks`, and the tasks themselves.
  readonly recent_at: readonly number[];
  readonly recent: readonly TaskRecord[];
}

function counted(tasks: readonly TaskRecord[]): ListFigures {
  let real = 0;
  let running = 0;
  const recent_at: number[] = [];
  tasks.forEach((task, index) => {
    if (is_real_task(task)) real += 1;
    running += running_in_task(task);
    if (recent_at.length < RECENT_TASKS && is_listed(task)) recent_at.push(index);
  });
  return { tasks, real, running, recent_at, recent: recent_at.map((index) => tasks[index]) };
}

// The figures of `tasks` from those of `before`, or null when a replaced
// record changed what is listed (then the list is counted again).
function carried(before: ListFigures, tasks: readonly TaskRecord[]): ListFigures | null {
  if (before.tasks.length !== tasks.length) return null;
  let { real, running } = before;
  let recent_changed = false;
  // Where a live event replaced its task, only those places are looked at.
  const places = replaced_places(before.tasks, tasks);
  const count = places?.length ?? tasks.length;
  for (let step = 0; step < count; step += 1) {
    const index = places === null ? step : places[step];
    const was = before.tasks[index];
    const task = tasks[index];
    if (was === task) continue;
    if (is_listed(was) !== is_listed(task)) return null;
    real += Number(is_real_task(task)) - Number(is_real_task(was));
    running += running_in_task(task) - running_in_task(was);
    if (before.recent_at.includes(index)) recent_changed = true;
  }
  const recent = recent_changed ? before.recent_at.map((index) => tasks[index]) : before.recent;
  return { tasks, real, running, recent_at: before.recent_at, recent };
}

let last: ListFigures | null = null;

function list_figures(tasks: readonly TaskRecord[]): ListFigures {
  if (last?.tasks !== tasks) last = (last === null ? null : carried(last, tasks)) ?? counted(tasks);
  return last;
}

export function running_member_count(tasks: readonly TaskRecord[]): number {
  return list_figures(tasks).running;
}

export function workspace_counts(snapshot: WorkspaceSnapshot): WorkspaceCounts {
  const figures = list_figures(snapshot.tasks);
  return { goals: snapshot.goals.length, agents: snapshot.agents.length, tasks: figures.real, running: figures.running };
}

// The first 12 listed tasks; the same array while none of them changes.
export function recent_tasks(tasks: readonly TaskRecord[]): readonly TaskRecord[] {
  return list_figures(tasks).recent;
}
