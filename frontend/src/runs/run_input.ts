// Input for running members, stopping runs and answering approvals.

import { assign, with_task, type ChatMessage, type WorkspaceSnapshot } from "../state";
import { new_id } from "../state/ids";
import { task_has_running_member } from "../tasks/activity";
import { running_recipients } from "./capabilities";
import { fill_in, refuse_with, RUN_TEXTS } from "./messages";
import type { PendingPermissionRequest } from "./permission_requests";
import { message_of, reason_of, type RunPorts } from "./ports";
import { start_task_run } from "./start_task_run";
import { pick_text } from "../text/both_texts";

function active_task(ports: RunPorts) {
  const id = ports.active_task_id();
  return id === undefined ? undefined : ports.snapshot()?.tasks.find((task) => task.id === id);
}

// Each member that accepted the input gets it in the conversation; a member
// that refused it does not.
export async function steer_running_members(ports: RunPorts, task_id: string, text: string, recipient: string): Promise<void> {
  const task = await ports.ensure_task_ready(task_id);
  const recipients = running_recipients(task, recipient);
  if (recipients.length === 0 || recipients.some(({ capabilities }) => !capabilities.steer && !capabilities.followUp)) {
    refuse_with(RUN_TEXTS.cannot_steer);
  }
  const failures: string[] = [];
  const accepted: ChatMessage[] = [];
  // One time for the whole input, which the conversation shows once.
  const sent_at = new Date().toISOString();
  for (const { run, member } of recipients) {
    try {
      await ports.steer_run(run.id, member.id, text);
      accepted.push({ id: new_id(), role: "user", text, memberId: member.id, runId: run.id, createdAt: sent_at });
    } catch (error) {
      failures.push(`${member.name}: ${reason_of(error)}`);
    }
  }
  if (accepted.length === 0) throw new Error(failures.join("\n"));
  const language = ports.language();
  try {
    await ports.update((snapshot) => with_task(snapshot, task_id, (task) =>
      assign(task, { messages: [...task.messages, ...accepted] })));
  } catch (error) {
    ports.notice(pick_text(fill_in(RUN_TEXTS.steer_save_failed, reason_of(error)), language));
  }
  if (failures.length > 0) ports.notice(pick_text(fill_in(RUN_TEXTS.steer_partial, failures.join("; ")), language));
}

// Input for the active task: into its running members, else a new run.
export async function send_task_message(ports: RunPorts, text: string, recipient: string): Promise<void> {
  const task = active_task(ports);
  if (task === undefined) return;
  if (task_has_running_member(task)) await steer_running_members(ports, task.id, text, recipient);
  else await start_task_run(ports, task.id, text, recipient);
}

function stop_orchestration(snapshot: WorkspaceSnapshot, task_id: string): WorkspaceSnapshot {
  return with_task(snapshot, task_id, (task) =>
    task.orchestration === "running" ? assign(task, { orchestration: "stopped" }) : task);
}

// Stopping one run also stops the task's orchestration, so that it does not
// start the next step at once.
export async function stop_task_run(ports: RunPorts, task_id: string, run_id: string): Promise<void> {
  ports.controls.canceled.add(run_id);
  const outcomes = await Promise.allSettled([
    ports.update((snapshot) => stop_orchestration(snapshot, task_id)),
    ports.stop_run(run_id, null),
  ]);
  const reasons = outcomes.flatMap((outcome) => (outcome.status === "rejected" ? [reason_of(outcome.reason)] : []));
  if (reasons.length > 0) throw new Error(reasons.join("；"));
}

export async function stop_active_task_runs(ports: RunPorts): Promise<void> {
  const task = active_task(ports);
  if (task === undefined) return;
  const running = task.runs.filter((run) => run.members.some((member) => member.status === "running"));
  await Promise.all(running.map((run) =>
    stop_task_run(ports, task.id, run.id).catch((error: unknown) => ports.notice(message_of(error, ports.language())))));
}

// No option withdraws the request.
export function respond_permission_request(
  ports: RunPorts, request: PendingPermissionRequest, option_id: string | null,
): Promise<void> {
  return ports.respond_runtime_permission(request.runId, request.memberId, request.id, option_id);
}
