// What the goal assistant's run details show of one run: what was asked of
// the model (run, time, goal snapshot, directory, model, reasoning, the
// turn's instructions) beside what the runtime reported back (the model it
// confirmed, session and turn, token usage, context window) and how much of
// the reply has arrived.

import { member_session_id } from "../events/member_output";
import { stdout_objects } from "../runs/member_output_lines";
import { agent_record, type ModelReport, type TokenUsage } from "../runtimes/adapters";
import type { Goal, TaskRecord, TaskRun, WorkspaceSettings } from "../state";
import { run_reply_messages } from "./reply_text";

export interface InvocationDetails {
  readonly runId: string;
  readonly createdAt: string;
  // The goal and its context as the run was started with them.
  readonly goal?: Goal;
  readonly directory: string;
  readonly requestedModel: string;
  // The provider of the requested model's entry in the settings, if any.
  readonly requestedProvider?: string;
  readonly confirmedModel?: string;
  readonly confirmedProvider?: string;
  readonly requestedReasoning?: string;
  readonly confirmedReasoning?: string;
  readonly sessionId?: string;
  readonly turnId?: string;
  readonly latestUsage?: TokenUsage;
  readonly conversationUsage?: TokenUsage;
  readonly contextWindow?: number;
  readonly instructions: string;
  // Characters of readable reply received so far.
  readonly responseCharacters: number;
  readonly running: boolean;
}

// Every report of the run's members folded: a later report replaces what it carries.
function run_report(task: TaskRecord, run: TaskRun): ModelReport {
  const records = new Map(run.members.map((member) => [member.id, agent_record(member.runtime.adapter)]));
  let folded: ModelReport = {};
  for (const { memberId, line } of stdout_objects(task, run)) {
    const report = records.get(memberId)?.model_report(line);
    if (report !== undefined) folded = { ...folded, ...report };
  }
  return folded;
}

const COUNTERS = ["input", "cachedInput", "output", "reasoningOutput", "total"] as const;

function add_usage(left: TokenUsage | undefined, right: TokenUsage | undefined): TokenUsage | undefined {
  if (left === undefined) return right;
  if (right === undefined) return left;
  const sum: { -readonly [K in keyof TokenUsage]: TokenUsage[K] } = {};
  for (const key of COUNTERS) {
    if (left[key] !== undefined || right[key] !== undefined) sum[key] = (left[key] ?? 0) + (right[key] ?? 0);
  }
  return sum;
}

// The whole conversation: the runtime's own total where it reports one,
// else the latest report of every run added up.
function conversation_usage(task: TaskRecord, run: TaskRun, report: ModelReport): TokenUsage | undefined {
  if (report.total !== undefined) return report.total;
  let sum: TokenUsage | undefined;
  for (const each of task.runs) {
    sum = add_usage(sum, each === run ? report.latest : run_report(task, each).latest);
    if (each === run) break;
  }
  return sum;
}

function requested_provider(settings: WorkspaceSettings, run: TaskRun): string | undefined {
  const member = run.members[0];
  if (member === undefined || member.model === "") return undefined;
  const entry = settings.models.find((model) => model.modelId === member.model && model.runtimeIds.includes(member.runtime.id));
  return entry === undefined ? undefined : settings.providers?.find((provider) => provider.id === entry.providerId)?.name;
}

export function invocation_details(task: TaskRecord, run: TaskRun, settings: WorkspaceSettings): InvocationDetails {
  const member = run.members[0];
  const report = run_report(task, run);
  const replies = run_reply_messages(task, run);
  const details: { -readonly [K in keyof InvocationDetails]: InvocationDetails[K] } = {
    runId: run.id,
    createdAt: run.createdAt,
    directory: run.directory,
    requestedModel: member?.model ?? "",
    instructions: run.prompt,
    responseCharacters: replies.reduce((sum, message) => sum + message.text.length, 0),
    running: run.members.some((each) => each.status === "running"),
  };
  const provider = requested_provider(settings, run);
  if (provider !== undefined) details.requestedProvider = provider;
  if (run.context?.goal !== undefined) details.goal = run.context.goal;
  if (report.model !== undefined) details.confirmedModel = report.model;
  if (report.provider !== undefined) details.confirmedProvider = report.provider;
  if (member?.effectiveReasoningEffort !== undefined) details.requestedReasoning = member.effectiveReasoningEffort;
  if (report.reasoning !== undefined) details.confirmedReasoning = report.reasoning;
  const session = member === undefined ? undefined : member_session_id(task, run, member);
  if (session !== undefined && session !== "") details.sessionId = session;
  if (report.turnId !== undefined) details.turnId = report.turnId;
  if (report.latest !== undefined) details.latestUsage = report.latest;
  const whole = conversation_usage(task, run, report);
  if (whole !== undefined) details.conversationUsage = whole;
  if (report.contextWindow !== undefined) details.contextWindow = report.contextWindow;
  return details;
}
