// What the goal assistant panel shows of its conversation's state: history
// being restored (or failed to be), a live turn in one of its phases, a turn
// that failed or stopped and can be retried in its phase, or nothing under
// way; and how a message typed while a turn runs would reach it.

import { member_output_state, member_outputs } from "../events/member_output";
import { summarize_run_activity } from "../events/run_activity";
import { is_retrying, type RunActivity } from "../output/activity";
import { can_steer_recipients, steer_is_follow_up } from "../runs/capabilities";
import type { ChatMessage, Goal, TaskRecord, TaskRun } from "../state";
import { task_has_running_member } from "../tasks/activity";
import { ASSISTANT_TEXTS } from "./messages";
import { assistant_run_reply, run_reply_messages } from "./reply_text";

export type AssistantPanelState =
  | { readonly kind: "idle" }
  | { readonly kind: "restoring" }
  | { readonly kind: "restore_failed" }
  | { readonly kind: "connecting" | "thinking" | "replying" | "stopping"; readonly run: TaskRun }
  // The runtime retries a failed request by itself; `activity` says why.
  | { readonly kind: "retrying"; readonly run: TaskRun; readonly activity: RunActivity }
  | { readonly kind: "failed" | "stopped"; readonly run: TaskRun; readonly phase: "clarify" | "plan" };

const HISTORY_FAILED = new Set([ASSISTANT_TEXTS.history_failed.en, ASSISTANT_TEXTS.history_failed.zh]);

// A running turn: nothing heard from the runtime yet, reasoning or working
// with tools, or writing its reply.
function live_phase(task: TaskRecord, run: TaskRun): "connecting" | "thinking" | "replying" {
  let heard = false;
  for (const member of run.members) {
    if (member.status !== "running") continue;
    const last = member_outputs(task, run, member).at(-1);
    if (last !== undefined && last.streaming && last.kind !== "reasoning") return "replying";
    if (last !== undefined || member_output_state(task, run, member).activity.phase !== "starting") heard = true;
  }
  return heard ? "thinking" : "connecting";
}

// `stopping`: the person asked the running turn to stop; `restore_failed`:
// the panel's own load of the history failed.
export function assistant_panel_state(
  goal: Goal, task: TaskRecord | undefined, stopping: boolean, restore_failed = false,
): AssistantPanelState {
  if (task === undefined) return { kind: "idle" };
  if (task.historyPending === true) {
    return restore_failed || HISTORY_FAILED.has(goal.assistant?.error ?? "") ? { kind: "restore_failed" } : { kind: "restoring" };
  }
  const run = task.runs.at(-1);
  if (run === undefined) return { kind: "idle" };
  if (task_has_running_member(task)) {
    if (stopping) return { kind: "stopping", run };
    const activity = summarize_run_activity(task, run);
    return is_retrying(activity) ? { kind: "retrying", run, activity } : { kind: live_phase(task, run), run };
  }
  const phase = goal.assistant?.requestPhase;
  if (phase === undefined || goal.assistant?.processedRunId === run.id) return { kind: "idle" };
  if (run.members.some((member) => member.status === "failed")) return { kind: "failed", run, phase };
  if (run.members.some((member) => member.status === "stopped" || member.status === "interrupted")) return { kind: "stopped", run, phase };
  return { kind: "idle" };
}

export type ComposerMode = "send" | "follow_up" | "append" | "closed";

// How a message reaches the assistant: a new turn, a follow-up queued behind
// the running one, added to the running one, or not at all while the running
// turn takes nothing.
export function composer_mode(task: TaskRecord | undefined): ComposerMode {
  if (task === undefined || !task_has_running_member(task)) return "send";
  if (!can_steer_recipients(task, "all")) return "closed";
  return steer_is_follow_up(task, "all") ? "follow_up" : "append";
}

// The requests the application itself sends the assistant (asking for task
// proposals, again, or for an empty message): they are recorded as the
// person's message of the turn, in the language of the moment.
export type AppRequest = "plan_request" | "propose_again" | "empty_input_display";
const APP_REQUESTS: readonly AppRequest[] = ["plan_request", "propose_again", "empty_input_display"];

export function app_request_of(text: string): AppRequest | undefined {
  return APP_REQUESTS.find((request) => text === ASSISTANT_TEXTS[request].en || text === ASSISTANT_TEXTS[request].zh);
}

// A message from the person, one of the application's requests (`request`
// names it, to be shown in the interface's language), or the assistant's reply.
export interface ConversationEntry {
  readonly id: string;
  readonly from: "you" | "app" | "assistant";
  readonly text: string;
  readonly streaming: boolean;
  readonly request?: AppRequest;
}

// The conversation as the panel shows it: each run's messages from the
// person, then the readable part of the assistant's reply, without its block.
export function assistant_conversation(task: TaskRecord | undefined): ConversationEntry[] {
  if (task === undefined) return [];
  const sent = new Map<string, ChatMessage[]>();
  for (const message of task.messages) {
    if (message.role !== "user" || message.runId === undefined) continue;
    const list = sent.get(message.runId);
    if (list === undefined) sent.set(message.runId, [message]);
    else list.push(message);
  }
  return task.runs.flatMap((run) => {
    const mine = (sent.get(run.id) ?? []).map((message): ConversationEntry => {
      const request = app_request_of(message.text);
      return request === undefined
        ? { id: message.id, from: "you", text: message.text, streaming: false }
        : { id: message.id, from: "app", text: message.text, streaming: false, request };
    });
    const reply = assistant_run_reply(task, run);
    if (reply === "") return mine;
    const streaming = run_reply_messages(task, run).some((message) => message.streaming === true);
    return [...mine, { id: `reply:${run.id}`, from: "assistant", text: reply, streaming }];
  });
}

// What a retry sends again: the person's words of that run (none when the
// run recorded the stand-in for an empty request).
export function retry_input(task: TaskRecord, run: TaskRun): string {
  const first = task.messages.find((message) => message.role === "user" && message.runId === run.id);
  if (first === undefined) return "";
  const stand_ins = new Set([ASSISTANT_TEXTS.empty_input_display.en, ASSISTANT_TEXTS.empty_input_display.zh]);
  return stand_ins.has(first.text) ? "" : first.text;
}

// What the proposal list says of the assistant's work: a plan request on
// its way or running, a conversation turn that must end first, a finished
// plan reply not yet read; null when none of these.
export function proposal_list_status(goal: Goal, task: TaskRecord | undefined, plan_pending: boolean): "starting" | "busy" | "checking" | null {
  const phase = goal.assistant?.requestPhase;
  if (task !== undefined && task_has_running_member(task)) return phase === "plan" ? "starting" : "busy";
  if (plan_pending) return "starting";
  const run = task?.runs.at(-1);
  if (phase !== "plan" || run === undefined || goal.assistant?.processedRunId === run.id || task?.historyPending === true) return null;
  return run.members.length > 0 && run.members.every((member) => member.status === "completed") ? "checking" : null;
}
