// The page's run operations: the run rules bound once to the real ports (the
// workspace store, the native run commands, the notice channel and one set of
// run controls). Views call these and show a thrown refusal where the action
// came from; everything else a run says reaches the page as a notice.

import { active_language } from "../i18n/language";
import {
  advance_orchestration, start_plan_step, toggle_orchestration,
} from "../orchestration";
import {
  message_of, respond_permission_request, RunControls, send_task_message, start_task_run, steer_running_members,
  stop_active_task_runs, stop_task_run, type PendingPermissionRequest, type RunPorts,
} from "../runs";
import * as commands from "../shell/commands";
import { is_native_shell } from "../shell/native_bridge";
import { memo_by_identity, type PlanStep, type TaskRun } from "../state";
import { reverting_updates, type RevertingUpdates } from "../tasks/update_with_revert";
import { after_changes_of } from "./after_changes";
import { NoticeChannel } from "./notices";
import type { WorkspaceStore } from "./workspace_store";

// What the run ports need of the bridge: the wrappers of shell/commands.ts.
export type RunCommands = Pick<typeof commands,
  "start_run_request" | "stop_run_member" | "steer_run_member" | "answer_permission" | "goal_assistant_directory">;

type ShownRunListener = (task_id: string, run_id: string) => void;

export interface RunOperations {
  readonly notices: NoticeChannel;
  readonly controls: RunControls;
  // Changes taken back when their save fails; orchestration waits for them.
  readonly reverting: RevertingUpdates;
  readonly ports: RunPorts;
  // Function-typed members: views may take them apart.
  // `recipient` is a member id or "all"; `display` is what the conversation
  // shows in place of the prompt.
  readonly start_task_run: (task_id: string, prompt: string, recipient: string, display?: string) => Promise<TaskRun | undefined>;
  // The active task's send box: into its running members, else a new run.
  readonly send_task_message: (text: string, recipient: string) => Promise<void>;
  readonly steer_running_members: (task_id: string, text: string, recipient: string) => Promise<void>;
  readonly stop_task_run: (task_id: string, run_id: string) => Promise<void>;
  readonly stop_active_task_runs: () => Promise<void>;
  // A null option withdraws the request.
  readonly respond_permission_request: (request: PendingPermissionRequest, option_id: string | null) => Promise<void>;
  readonly toggle_orchestration: (task_id: string, start: boolean) => Promise<void>;
  readonly start_plan_step: (task_id: string, step: PlanStep) => Promise<TaskRun | undefined>;
  // The workbench listens, to show a run just started on the active task.
  readonly on_run_shown: (listener: ShownRunListener) => () => void;
  // Keeps the task's plans moving: one orchestration pass after every change
  // of the workspace or the run controls, never two at once. Returns the stop.
  readonly watch_orchestration: () => () => void;
}

export function create_run_operations(
  store: WorkspaceStore, run_commands: RunCommands = commands, desktop: boolean = is_native_shell,
): RunOperations {
  const notices = new NoticeChannel();
  const shown = new Set<ShownRunListener>();
  const reverting = reverting_updates(store.update, (error) => notices.post(message_of(error, active_language()), { kind: "error" }));
  const controls = new RunControls(() => reverting.in_flight());
  // A reverting update that ends may free orchestration to go on.
  reverting.subscribe(() => {
    if (reverting.in_flight() === 0) controls.bump();
  });
  const ports: RunPorts = {
    controls,
    desktop,
    snapshot: () => store.get_view().state,
    update: store.update,
    ensure_task_ready: store.ensure_task_ready,
    language: active_language,
    active_task_id: () => store.get_view().state?.activeTaskId,
    show_run: (task_id, run_id) => {
      for (const listener of shown) listener(task_id, run_id);
    },
    notice: notices.post,
    start_run: (request) => run_commands.start_run_request(request),
    stop_run: (run_id, member_id) => run_commands.stop_run_member(run_id, member_id),
    steer_run: (run_id, member_id, prompt) => run_commands.steer_run_member(run_id, member_id, prompt),
    respond_runtime_permission: (runId, memberId, requestId, option_id) =>
      run_commands.answer_permission({ runId, memberId, requestId }, option_id),
    managed_directory: (id) => run_commands.goal_assistant_directory(id),
    update_with_revert: (transform) => reverting.update_with_revert(transform),
    saved: () => store.get_view().saved,
  };

  const watch_orchestration = () => {
    let running = false;
    let again = false;
    let stopped = false;
    let timer: ReturnType<typeof setTimeout> | undefined;
    const pass = async () => {
      timer = undefined;
      running = true;
      try {
        await advance_orchestration(ports);
      } catch (error) {
        notices.post(message_of(error, active_language()), { kind: "error" });
      } finally {
        running = false;
      }
      if (again) schedule();
    };
    // Changes that come together (a burst of output) make one pass: the
    // store's on the timer its other watchers share, the controls' on its own.
    const schedule = () => {
      again = running;
      if (running || stopped || timer !== undefined) return;
      timer = setTimeout(() => void pass(), 0);
    };
    const pass_now = () => {
      again = running;
      if (running || stopped || timer !== undefined) return;
      void pass();
    };
    const unsubscribe_store = after_changes_of(store).add(pass_now);
    const unsubscribe_controls = controls.subscribe(schedule);
    return () => {
      stopped = true;
      clearTimeout(timer);
      unsubscribe_store();
      unsubscribe_controls();
    };
  };

  return {
    notices,
    controls,
    reverting,
    ports,
    start_task_run: (task_id, prompt, recipient, display) => start_task_run(ports, task_id, prompt, recipient, undefined, display),
    send_task_message: (text, recipient) => send_task_message(ports, text, recipient),
    steer_running_members: (task_id, text, recipient) => steer_running_members(ports, task_id, text, recipient),
    stop_task_run: (task_id, run_id) => stop_task_run(ports, task_id, run_id),
    stop_active_task_runs: () => stop_active_task_runs(ports),
    respond_permission_request: (request, option_id) => respond_permission_request(ports, request, option_id),
    toggle_orchestration: (task_id, start) => toggle_orchestration(ports, task_id, start),
    start_plan_step: (task_id, step) => {
      const task = store.get_view().state?.tasks.find((candidate) => candidate.id === task_id);
      return task === undefined ? Promise.resolve(undefined) : start_plan_step(ports, task, step);
    },
    on_run_shown: (listener) => {
      shown.add(listener);
      return () => void shown.delete(listener);
    },
    watch_orchestration,
  };
}

// One set of run operations per store, made on first use, so that every view
// below the store's provider shares its controls and notices.
export const run_operations_of = memo_by_identity((store: WorkspaceStore): RunOperations => create_run_operations(store));
