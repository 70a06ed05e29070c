// The page side of the live-event benchmark: a workspace of 500 tasks with
// 200,000 stored events and one member streaming 200 events a second,
// applied through the workspace store. Each event's page-script time is the
// store's update (apply_runtime_event and the publish) with the work it
// queued at once (React's render and commit of what the event changed, the
// save's first steps), plus the work React's scheduler ran meanwhile
// (deferred renders and their effects) and the page's frame callbacks with
// the renders they caused, and the page's timer callbacks (the goal
// assistant's watchers make their pass in one after every change); the floor
// is the same with no view mounted. Twenty goals talk to their assistant, the
// first one's turn still running, so the reply watcher looks at each of them
// on every event. The
// page is production React, as in the window. Measured in turn: no view, then the application's root as the
// window mounts it, with the sidebar beside a page that shows only its
// heading, with the workbench, with the running page; and one tick of the
// running page's clock over 1,000 rows, timed around the clock's own work.
// Built with the render breakdown (breakdown_page.tsx), each page also names
// the components that rendered while it streamed.
import { createRoot } from "react-dom/client";
import { take_scheduled_work } from "../timed_scheduler.js";
import { apply_runtime_event } from "../../../frontend/src/events";
import { App } from "../../../frontend/src/app/App";
import { LanguageProvider } from "../../../frontend/src/i18n/LanguageProvider";
import { create_goal } from "../../../frontend/src/goals";
import type { Goal, RunMember, RuntimeEvent, TaskRecord, TaskRun } from "../../../frontend/src/state";
import { snapshot, task } from "../../../frontend/src/test-support/snapshots";
import { FakeStorage } from "../../../frontend/src/test-support/storage";
import { WorkspaceStoreProvider } from "../../../frontend/src/store/use_workspace_store";
import { WorkspaceStore } from "../../../frontend/src/store/workspace_store";
import { RunningPage } from "../../../frontend/src/views/navigation/RunningPage";
import { SecondClock } from "../../../frontend/src/views/navigation/running_clock";
import type { ComponentRenders } from "./render_breakdown";
import "../../../frontend/src/theme/palettes.css";
import "../../../frontend/src/styles.css";

const runtime = { id: "shell", name: "Shell", executable: "sh", adapter: "generic" as const, enabled: true, args: [], defaultModel: "" };
const CREATED = "2026-01-01T00:00:00.000Z";

function member(id: string, status: RunMember["status"]): RunMember {
  return { id, name: "Ada", role: "Coder", runtimeId: "shell", modelId: "", runtime, model: "", status };
}

function stored_task(index: number, events_each: number, running: boolean): TaskRecord {
  const id = `t${index}`;
  const run: TaskRun = {
    id: `${id}-r`, createdAt: CREATED, directory: "/w", workingDirectories: ["/w"], prompt: "p",
    members: [member("m0", running ? "running" : "completed")],
  };
  const events: RuntimeEvent[] = Array.from({ length: events_each }, (_, n) => ({
    id: `${id}-e${n}`, taskId: id, runId: run.id, memberId: "m0",
    timestamp: new Date(Date.parse(CREATED) + n * 1000).toISOString(), kind: "stdout", text: `line ${n}\n`,
  }));
  return task(id, { title: `Task ${index}`, directory: "/w", workingDirectories: ["/w"], members: [member("m0", "completed")], runs: [run], events });
}

// Twenty goals with their assistant tasks (last in the task list), each
// asked in the clarify phase: the first one's turn runs, the others' replies
// were applied.
const ASSISTED_GOALS = 20;
function assisted(): { goals: Goal[]; tasks: TaskRecord[] } {
  const goals: Goal[] = [];
  const tasks: TaskRecord[] = [];
  for (let index = 0; index < ASSISTED_GOALS; index += 1) {
    const id = `assistant-${index}`;
    const run: TaskRun = {
      id: `${id}-r`, createdAt: CREATED, directory: "/w", workingDirectories: ["/w"], prompt: "p",
      members: [member("m0", index === 0 ? "running" : "completed")],
    };
    tasks.push(task(id, { kind: "goal_assistant", goalId: `g${index}`, directory: "/w", workingDirectories: ["/w"], members: [member("m0", "completed")], runs: [run] }));
    const goal = create_goal({ title: `Goal ${index}` }, { now: CREATED });
    goals.push({
      ...goal, id: `g${index}`,
      assistant: { taskId: id, input: "", requestPhase: "clarify", proposals: [], ...(index === 0 ? {} : { processedRunId: run.id }) },
    });
  }
  return { goals, tasks };
}

// Saves answer at once and keep nothing, so that no phase pays for the heap
// of the saves before it.
class ForgettingStorage extends FakeStorage {
  override save_snapshot_delta(): Promise<void> {
    return Promise.resolve();
  }
}

async function loaded_store(tasks: readonly TaskRecord[]): Promise<WorkspaceStore> {
  const storage = new ForgettingStorage();
  storage.summary = snapshot([], { settings: { runtimes: [runtime], models: [], maxParallel: 10_000 } });
  const store = new WorkspaceStore({ storage, language: () => "en" });
  await store.start();
  const assistant = assisted();
  await store.update((current) => ({ ...current, goals: assistant.goals, tasks: [...tasks, ...assistant.tasks], activeTaskId: tasks[0].id }));
  return store;
}

function percentile(values: readonly number[], p: number): number {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor((sorted.length - 1) * p))] ?? 0;
}

function summary(values: readonly number[]) {
  const mean = values.reduce((sum, value) => sum + value, 0) / Math.max(1, values.length);
  return { count: values.length, mean, p50: percentile(values, 0.5), p95: percentile(values, 0.95), max: Math.max(0, ...values) };
}

let sequence = 0;
function next_event(): RuntimeEvent {
  sequence += 1;
  return {
    id: `live-${sequence}`, taskId: "t0", runId: "t0-r", memberId: "m0",
    timestamp: new Date(Date.parse(CREATED) + (1000 + sequence) * 1000).toISOString(), kind: "stdout", text: `live line ${sequence}\n`,
  };
}

// The page's own frame callbacks (views that draw once a frame) are timed with
// the microtasks they queue, React's render among them; the benchmark's frame
// counter uses the browser's own.
const next_frame = window.requestAnimationFrame.bind(window);
const frame_work: Timed[] = [];
window.requestAnimationFrame = (callback) => next_frame((now) => {
  const at = performance.now();
  callback(now);
  queueMicrotask(() => frame_work.push({ at, ms: performance.now() - at }));
});

// The page's timer callbacks are timed too; the benchmark's own timers are
// not (it keeps the browser's).
const bench_timeout = window.setTimeout.bind(window);
const timer_work: Timed[] = [];
window.setTimeout = ((callback: TimerHandler, delay?: number, ...rest: unknown[]) => bench_timeout(() => {
  const at = performance.now();
  if (typeof callback === "function") (callback as (...values: unknown[]) => void)(...rest);
  queueMicrotask(() => timer_work.push({ at, ms: performance.now() - at }));
}, delay)) as typeof window.setTimeout;

// A span of page-script time and when it began.
interface Timed {
  readonly at: number;
  readonly ms: number;
}

const BLOCK_EVENTS = 50;
// A gap between animation frames longer than this shows as a stutter.
const LONG_FRAME_MS = 50;

// The page-script time per event of each block of 50 events (its updates and
// the renders that began before the next block's first event), in order.
function block_means(updates: readonly Timed[], renders: readonly Timed[]): number[] {
  const means: number[] = [];
  for (let first = 0; first + BLOCK_EVENTS <= updates.length; first += BLOCK_EVENTS) {
    const from = updates[first].at;
    const to = updates[first + BLOCK_EVENTS]?.at ?? Infinity;
    const within = (each: Timed) => each.at >= from && each.at < to;
    const total = [...updates.filter(within), ...renders.filter(within)].reduce((sum, each) => sum + each.ms, 0);
    means.push(total / BLOCK_EVENTS);
  }
  return means;
}

// A gap between animation frames over LONG_FRAME_MS: when it began (ms into
// the stream), how long it was, and the page script that ran within it. Script
// that fills the gap is the page's own work or a collection of the heap that
// paused it (one long span); a gap the script leaves mostly free is the
// engine's style, layout or paint, or the machine's other work.
interface LongFrame {
  readonly at_ms: number;
  readonly gap_ms: number;
  readonly script_ms: number;
  readonly longest_script_ms: number;
}

function long_frames_of(frames: readonly number[], spans: readonly Timed[], from: number): LongFrame[] {
  const found: LongFrame[] = [];
  for (let index = 1; index < frames.length; index += 1) {
    const [begin, end] = [frames[index - 1], frames[index]];
    if (end - begin <= LONG_FRAME_MS) continue;
    const within = spans.filter((each) => each.at >= begin && each.at < end).map((each) => each.ms);
    found.push({
      at_ms: begin - from, gap_ms: end - begin,
      script_ms: within.reduce((sum, ms) => sum + ms, 0), longest_script_ms: Math.max(0, ...within),
    });
  }
  return found;
}

// Streams `count` events at 200 a second; gives each event's update time,
// the renders meanwhile and the longest gap between animation frames, with
// what ran in each long one. The
// mean follows the machine's load (a preempted event counts whole); the
// median of the blocks' means is the typical cost on a busy machine.
async function stream(store: WorkspaceStore, count: number) {
  const updates: Timed[] = [];
  // What each update queued at once, then what the scheduler ran.
  const renders: Timed[] = [];
  let frames_gap = 0;
  let long_frames = 0;
  const began = performance.now();
  let last_frame = began;
  const frames = [began];
  let streaming = true;
  const frame = (now: number) => {
    frames.push(now);
    frames_gap = Math.max(frames_gap, now - last_frame);
    if (now - last_frame > LONG_FRAME_MS) long_frames += 1;
    last_frame = now;
    if (streaming) next_frame(frame);
  };
  next_frame(frame);
  take_scheduled_work();
  frame_work.length = 0;
  timer_work.length = 0;
  await new Promise<void>((resolve) => {
    let sent = 0;
    const timer = setInterval(() => {
      const event = next_event();
      const start = performance.now();
      void store.update((current) => apply_runtime_event(current, event));
      const updated = performance.now();
      updates.push({ at: start, ms: updated - start });
      // Runs after the microtasks the update queued, React's render among them.
      queueMicrotask(() => renders.push({ at: updated, ms: performance.now() - updated }));
      sent += 1;
      if (sent === count) {
        clearInterval(timer);
        bench_timeout(resolve, 300);
      }
    }, 5);
  });
  streaming = false;
  await store.flush();
  const timers = timer_work.splice(0);
  renders.push(...take_scheduled_work(), ...frame_work.splice(0), ...timers);
  const total = [...updates, ...renders].reduce((sum, each) => sum + each.ms, 0);
  return {
    updates: summary(updates.map((each) => each.ms)), renders: summary(renders.map((each) => each.ms)),
    timers_per_event_ms: timers.reduce((sum, each) => sum + each.ms, 0) / count,
    per_event_ms: total / count, per_event_typical_ms: percentile(block_means(updates, renders), 0.5), longest_frame_gap_ms: frames_gap, long_frames,
    long_frame_details: long_frames_of(frames, [...updates, ...renders], began),
  };
}

const ignore = () => undefined;

// Each phase measures a page that streams as it does after a while: the page
// has drawn (frames come smoothly again, or 10 s passed) and its live-event
// code has run on some events first.
const WARM_UP_EVENTS = 100;

async function settled() {
  const until = performance.now() + 10_000;
  let smooth = 0;
  let last = performance.now();
  while (smooth < 30 && performance.now() < until) {
    const now = await new Promise<number>((resolve) => next_frame(resolve));
    smooth = now - last < 25 ? smooth + 1 : 0;
    last = now;
  }
}

// Opens a page as a person does: the sidebar's entry, or for the workbench
// the streaming task among the recent ones.
async function open_page(host: HTMLElement, page: "dashboard" | "workbench" | "running") {
  const selector = page === "workbench" ? '.recent-task[data-task-id="t0"]' : `.sidebar-entry[data-page="${page}"]`;
  for (let tries = 0; tries < 100; tries += 1) {
    const button = host.querySelector<HTMLButtonElement>(selector);
    if (button !== null && !button.disabled) {
      button.click();
      return;
    }
    await new Promise((resolve) => bench_timeout(resolve, 50));
  }
  throw new Error(`No way to open the ${page} page`);
}

// Installed by render_breakdown where the page was built with it.
const breakdown = (globalThis as { __render_breakdown__?: { start(): void; stop(): { commits: number; components: ComponentRenders[] } } })
  .__render_breakdown__;

export async function run_live_bench(options: { events?: number } = {}) {
  const { events = 600 } = options;
  const tasks = Array.from({ length: 500 }, (_, index) => stored_task(index, 400, index === 0));
  const store = await loaded_store(tasks);
  // Each phase streams into the same workspace, the floor's included.
  const start = store.get_view().state!;
  await stream(store, WARM_UP_EVENTS);
  const floor = await stream(store, events);

  const host = document.getElementById("root") ?? document.body.appendChild(document.createElement("div"));
  host.style.height = "900px";
  const figures: Record<string, unknown> = { floor };
  // The application's own root over the store, as the window mounts it.
  const app = createRoot(host);
  app.render(
    <WorkspaceStoreProvider store={store}>
      <LanguageProvider preference="en" detect={() => Promise.resolve("en" as const)}>
        <App />
      </LanguageProvider>
    </WorkspaceStoreProvider>,
  );
  for (const page of ["dashboard", "workbench", "running"] as const) {
    await store.update(() => start);
    await open_page(host, page);
    await settled();
    await stream(store, WARM_UP_EVENTS);
    breakdown?.start();
    figures[page] = { ...(await stream(store, events)), breakdown: breakdown?.stop() };
  }
  app.unmount();

  // One tick of the running page's clock over 1,000 running rows.
  const ticking = Array.from({ length: 1000 }, (_, index) => stored_task(index, 0, true));
  const ticks: number[] = [];
  const tick = SecondClock.prototype.tick;
  SecondClock.prototype.tick = function timed(this: SecondClock, now: number) {
    const start = performance.now();
    tick.call(this, now);
    ticks.push(performance.now() - start);
  };
  const root = createRoot(host);
  const shown = snapshot(ticking);
  root.render(
    <LanguageProvider preference="en" detect={() => Promise.resolve("en" as const)}>
      <RunningPage snapshot={shown} onOpenRun={ignore} onStopRun={ignore} />
    </LanguageProvider>,
  );
  await new Promise((resolve) => bench_timeout(resolve, 6500));
  const rows = host.querySelectorAll(".running-row").length;
  root.unmount();
  SecondClock.prototype.tick = tick;
  figures.tick = { rows, ...summary(ticks) };
  return figures;
}
