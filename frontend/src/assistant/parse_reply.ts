// Reading a finished reply: its one final block, the JSON in it and every
// check of the draft or the proposals, in a fixed order; the first failure is
// the result. Never throws.

import { Refusal, type BothTexts } from "../text/both_texts";
import { validate_goal_draft } from "./draft";
import { checked_record, control_scan_for, field, has_key } from "./fields";
import { ASSISTANT_TEXTS, FIELD_LABELS, refuse_assistant } from "./messages";
import { merge_task_proposals, PROPOSAL_LIMIT, validate_proposal_set, validate_task_proposal } from "./proposals";
import type { AssistantPhase, GoalDraft, TaskProposal } from "./records";
import { final_block_body, REPLY_LIMIT } from "./reply_block";

export type ParsedReply =
  | { readonly ok: true; readonly phase: "clarify"; readonly baseGoalVersion: number; readonly draft?: GoalDraft }
  | { readonly ok: true; readonly phase: "plan"; readonly baseGoalVersion: number; readonly proposals: readonly TaskProposal[] }
  | { readonly ok: false; readonly message: BothTexts };

const REPLY_KEYS = new Set(["type", "baseGoalVersion", "draft", "proposals"]);

function parse_json(body: string): unknown {
  try {
    return JSON.parse(body) as unknown;
  } catch {
    return refuse_assistant(ASSISTANT_TEXTS.json_invalid);
  }
}

function read(
  reply: unknown, goal_version: number, expected: AssistantPhase | undefined, goal_deadline: string,
  current: readonly TaskProposal[],
): ParsedReply {
  if (typeof reply !== "string" || reply.length > REPLY_LIMIT) refuse_assistant(ASSISTANT_TEXTS.reply_invalid);
  const body = final_block_body(reply);
  if (body === undefined) refuse_assistant(ASSISTANT_TEXTS.final_block);
  const value = checked_record(parse_json(body), REPLY_KEYS, FIELD_LABELS.reply);
  const base = field(value, "baseGoalVersion");
  if (!Number.isInteger(goal_version) || goal_version < 1 || base !== goal_version) refuse_assistant(ASSISTANT_TEXTS.version_differs);
  const type = field(value, "type");
  if (type !== "clarify" && type !== "plan") refuse_assistant(ASSISTANT_TEXTS.type_invalid);
  if (expected !== undefined && type !== expected) refuse_assistant(ASSISTANT_TEXTS.phase_differs);
  if (type === "clarify") {
    if (has_key(value, "proposals") || !has_key(value, "draft")) refuse_assistant(ASSISTANT_TEXTS.clarify_invalid);
    const draft = field(value, "draft");
    if (draft === null) return { ok: true, phase: "clarify", baseGoalVersion: goal_version };
    return { ok: true, phase: "clarify", baseGoalVersion: goal_version, draft: validate_goal_draft(draft, control_scan_for(body)) };
  }
  const list = field(value, "proposals");
  if (has_key(value, "draft") || !Array.isArray(list) || list.length < 1 || list.length > PROPOSAL_LIMIT) {
    refuse_assistant(ASSISTANT_TEXTS.plan_empty);
  }
  const scan = control_scan_for(body);
  const proposals = list.map((proposal: unknown, index) => validate_task_proposal(proposal, goal_version, index, scan));
  validate_proposal_set(merge_task_proposals(current, proposals, goal_version), goal_deadline, goal_version);
  return { ok: true, phase: "plan", baseGoalVersion: goal_version, proposals };
}

export function parse_assistant_reply(
  reply: unknown, goal_version: number, expected_phase: AssistantPhase | undefined, goal_deadline: string,
  current_proposals: readonly TaskProposal[],
): ParsedReply {
  try {
    return read(reply, goal_version, expected_phase, goal_deadline, current_proposals);
  } catch (error) {
    if (error instanceof Refusal) return { ok: false, message: error.texts };
    throw error;
  }
}
