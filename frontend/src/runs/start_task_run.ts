// Starting a run: one store update checks everything and records the run,
// then every member is launched on its own. Only one start runs at a time;
// a stop asked for meanwhile keeps members from launching, or stops them
// right after their launch.

import { apply_runtime_event } from "../events";
import { ready_plan_steps, validate_plan } from "../tasks/plan";
import { restrict_assistant_runtime } from "./assistant_runtime";
import { effective_reasoning_effort, validate_runtime_permissions } from "../runtimes";
import { agent_record, takes_prompt } from "../runtimes/adapters";
import {
  assign, with_task, type ChatMessage, type PlanStep, type RunMember, type RuntimeConfig, type RuntimeEventKind, type TaskMember,
  type TaskRecord, type TaskRun, type WorkspaceSnapshot,
} from "../state";
import { new_id } from "../state/ids";
import { align_task_directories, ensure_goal_directories, resolve_task_directories } from "../tasks/directories";
import { task_has_running_member } from "../tasks/activity";
import { check_task_runnable } from "../tasks/results";
import { fill_in, refuse_with, RUN_TEXTS } from "./messages";
import type { StartRequest } from "../shell/native_records";
import { reason_of, type RunPorts } from "./ports";
import { build_member_prompt, goal_context_suffix } from "./prompt";
import { prompt_budget, prompt_byte_length } from "./prompt_bytes";
import { build_run_context } from "./run_context";
import { find_reusable_session } from "./session";
import { type BothTexts, pick_text } from "../text/both_texts";

const now = () => new Date().toISOString();

function find_task(snapshot: WorkspaceSnapshot, task_id: string): TaskRecord | undefined {
  return snapshot.tasks.find((task) => task.id === task_id);
}

function replace_task(snapshot: WorkspaceSnapshot, next: TaskRecord): WorkspaceSnapshot {
  return with_task(snapshot, next.id, () => next);
}

export function running_member_count(snapshot: WorkspaceSnapshot): number {
  let count = 0;
  for (const task of snapshot.tasks) {
    for (const run of task.runs) {
      for (const member of run.members) if (member.status === "running") count += 1;
    }
  }
  return count;
}

// An event of the page's own about a member that never ran (or was never
// launched), applied as if the native side had sent it.
export function apply_synthetic_event(
  ports: RunPorts, request: Pick<StartRequest, "taskId" | "runId" | "memberId">, kind: RuntimeEventKind, texts: BothTexts,
): Promise<void> {
  const event = {
    id: new_id(), taskId: request.taskId, runId: request.runId, memberId: request.memberId, timestamp: now(), kind,
    text: pick_text(texts, ports.language()),
  };
  // A failed save shows through the store's own save state.
  return ports.update((snapshot) => apply_runtime_event(snapshot, event)).catch(() => undefined);
}

export async function prepare_task_directories(ports: RunPorts, task_id: string): Promise<void> {
  const snapshot = ports.snapshot();
  const task = snapshot === null ? undefined : find_task(snapshot, task_id);
  if (snapshot === null || task === undefined) refuse_with(RUN_TEXTS.task_not_found);
  if (task.goalId !== undefined) {
    const managed = ports.desktop ? (id: string) => ports.managed_directory(id) : null;
    await ensure_goal_directories((transform) => ports.update(transform), task.goalId, managed);
    return;
  }
  const managed = resolve_task_directories(snapshot, task).length === 0 && ports.desktop
    ? await ports.managed_directory(`task-${task_id}`)
    : undefined;
  await ports.update((current) => {
    const now_task = find_task(current, task_id);
    if (now_task === undefined) refuse_with(RUN_TEXTS.task_not_found);
    if (resolve_task_directories(current, now_task).length > 0) return replace_task(current, align_task_directories(current, now_task));
    if (managed === undefined) return current;
    return replace_task(current, assign(now_task, { directory: managed, workingDirectories: [managed] }));
  });
}

function pick_recipients(task: TaskRecord, recipient: string, step: PlanStep | undefined): TaskMember[] {
  if (step !== undefined) return task.members.filter((member) => step.memberIds.includes(member.id));
  if (task.mode === "solo") return task.members.slice(0, 1);
  if (recipient === "all") return task.members.slice();
  return task.members.filter((member) => member.id === recipient);
}

function checked_runtime(snapshot: WorkspaceSnapshot, task: TaskRecord, member: TaskMember): RuntimeConfig {
  const { runtimes, models } = snapshot.settings;
  const found = runtimes.find((runtime) => runtime.enabled && runtime.id === member.runtimeId);
  if (found === undefined) refuse_with(fill_in(RUN_TEXTS.runtime_disabled, member.name));
  const runtime = task.kind === "goal_assistant" ? restrict_assistant_runtime(found) : found;
  const permissions = validate_runtime_permissions(runtime);
  if (permissions !== undefined) {
    refuse_with({ zh: `${runtime.name}：${permissions.zh}`, en: `${runtime.name}：${permissions.en}` });
  }
  if (!takes_prompt(runtime)) {
    refuse_with(fill_in(RUN_TEXTS.generic_prompt, runtime.name));
  }
  if (member.modelId !== ""
    && !models.some((model) => model.enabled && model.modelId === member.modelId && model.runtimeIds.includes(runtime.id))) {
    refuse_with(fill_in(RUN_TEXTS.model_unlinked, member.name));
  }
  return runtime;
}

// A step the plan's own pass began to start, whose plan was stopped while
// the start waited for the workspace: nothing was recorded or launched.
export class PlanStoppedMeanwhile extends Error {}

interface Recorded {
  readonly snapshot: WorkspaceSnapshot;
  readonly run: TaskRun;
  readonly requests: StartRequest[];
}

// Step checks and the new run, all in one transform; any refusal throws
// before anything changes.
function record_run(
  snapshot: WorkspaceSnapshot, task_id: string, run_id: string, prompt: string, recipient: string,
  step_id: string | undefined, display: string | undefined, for_plan: boolean,
): Recorded {
  const task = find_task(snapshot, task_id);
  if (task === undefined || task.demo === true) refuse_with(RUN_TEXTS.demo_task);
  if (for_plan && task.orchestration !== "running") throw new PlanStoppedMeanwhile();
  check_task_runnable(snapshot, task);
  let step: PlanStep | undefined;
  if (step_id !== undefined) {
    validate_plan(task);
    step = ready_plan_steps(task).find((candidate) => candidate.id === step_id);
    if (step === undefined) refuse_with(RUN_TEXTS.step_not_ready);
  }
  const directories = resolve_task_directories(snapshot, task);
  if (directories.length === 0) refuse_with(RUN_TEXTS.no_directory);
  const placed: TaskRecord = { ...task, directory: directories[0], workingDirectories: directories };
  const orchestrated = step !== undefined && task.orchestration === "running";
  if (!orchestrated && task_has_running_member(task)) refuse_with(RUN_TEXTS.task_running);
  const recipients = pick_recipients(task, recipient, step);
  if (recipients.length === 0) refuse_with(RUN_TEXTS.no_recipient);
  const limit = snapshot.settings.maxParallel ?? 3;
  if (recipients.length + running_member_count(snapshot) > limit) refuse_with(fill_in(RUN_TEXTS.parallel_limit, String(limit)));

  const members = recipients.map((member): RunMember => {
    const runtime = checked_runtime(snapshot, task, member);
    const effort = effective_reasoning_effort(member, runtime, snapshot.settings.models);
    const session = find_reusable_session(placed, member, runtime);
    return {
      ...structuredClone(member), runtime: structuredClone(runtime), model: member.modelId, effectiveReasoningEffort: effort,
      ...(session !== undefined ? { sessionId: session } : {}), status: "running",
    };
  });
  const context = build_run_context(snapshot, task, step);
  const created = now();
  const run: TaskRun = {
    id: run_id, createdAt: created, directory: directories[0], workingDirectories: directories, prompt, members, context,
    ...(step !== undefined ? { stepId: step.id } : {}),
  };
  const suffix = goal_context_suffix(context);
  const requests = members.map((member): StartRequest => ({
    taskId: task.id,
    runId: run_id,
    memberId: member.id,
    runtime: structuredClone(member.runtime),
    model: member.model,
    reasoningEffort: member.effectiveReasoningEffort ?? "inherit",
    ...(member.sessionId !== undefined ? { sessionId: member.sessionId } : {}),
    codexStreaming: task.kind === "goal_assistant" && agent_record(member.runtime.adapter).assistant_streams,
    directory: directories[0],
    additionalDirectories: directories.slice(1),
    prompt: build_member_prompt(placed, prompt, member, member.sessionId !== undefined,
      prompt_budget(member.runtime, member.model, directories.slice(1)) - prompt_byte_length(suffix)) + suffix,
  }));
  // The former primary directory is remembered only when there was one.
  const former = task.directory;
  const legacy = task.legacyArtifactDirectory
    ?? (typeof former === "string" && former !== "" && former !== directories[0] ? former : undefined);
  const message: ChatMessage = { id: new_id(), role: "user", text: display ?? prompt, createdAt: created, runId: run_id };
  const next: TaskRecord = {
    ...task,
    ...(legacy !== undefined ? { legacyArtifactDirectory: legacy } : {}),
    directory: directories[0],
    workingDirectories: directories,
    businessStatus: "in_progress",
    ...(step !== undefined && task.plan !== undefined
      ? { plan: task.plan.map((candidate) => (candidate.id === step.id ? { ...candidate, status: "running" as const, runId: run_id } : candidate)) }
      : {}),
    runs: [...task.runs, run],
    messages: [...task.messages, message],
  };
  return { snapshot: replace_task(snapshot, next), run, requests };
}

async function launch(ports: RunPorts, request: StartRequest): Promise<void> {
  const { controls } = ports;
  if (controls.canceled.has(request.runId)) {
    await apply_synthetic_event(ports, request, "stopped", RUN_TEXTS.canceled_before_launch);
    return;
  }
  try {
    await ports.start_run(request);
  } catch (error) {
    const reason = reason_of(error);
    await apply_synthetic_event(ports, request, "failed", fill_in(RUN_TEXTS.failed_to_start_event, reason));
    ports.notice(pick_text(fill_in(RUN_TEXTS.failed_to_start_notice, request.runtime.name, reason), ports.language()));
    return;
  }
  if (!controls.canceled.has(request.runId)) return;
  try {
    await ports.stop_run(request.runId, request.memberId);
  } catch (error) {
    ports.notice(pick_text(fill_in(RUN_TEXTS.stop_pending, reason_of(error)), ports.language()));
  }
}

// `recipient` is a member id or "all"; `display` is what the conversation
// shows in place of the prompt; `for_plan`: started by the plan's own pass,
// so only while the plan still runs. Undefined when no workspace is loaded.
export async function start_task_run(
  ports: RunPorts, task_id: string, prompt: string, recipient: string, step?: PlanStep, display?: string, for_plan = false,
): Promise<TaskRun | undefined> {
  const { controls } = ports;
  if (ports.snapshot() === null) return undefined;
  if (!ports.desktop) refuse_with(RUN_TEXTS.not_desktop);
  if (controls.starting) refuse_with(RUN_TEXTS.still_starting);
  controls.starting = true;
  const run_id = new_id();
  let recorded: Recorded | undefined;
  let saving = false;
  try {
    await ports.ensure_task_ready(task_id);
    await prepare_task_directories(ports, task_id);
    await ports.update((snapshot) => {
      recorded = record_run(snapshot, task_id, run_id, prompt, recipient, step?.id, display, for_plan);
      saving = true;
      return recorded.snapshot;
    });
    const { run, requests } = recorded!;
    if (ports.active_task_id() === task_id) ports.show_run(task_id, run_id);
    await Promise.all(requests.map((request) => launch(ports, request)));
    return run;
  } catch (error) {
    if (saving && recorded !== undefined) {
      await Promise.all(recorded.requests.map((request) => apply_synthetic_event(ports, request, "failed", RUN_TEXTS.not_saved)));
    }
    throw error;
  } finally {
    controls.starting = false;
    controls.canceled.delete(run_id);
    controls.bump();
  }
}
