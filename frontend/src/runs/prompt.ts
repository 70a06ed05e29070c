// What each member is told when a run starts: its part of the task, and
// either the session it continues or the whole public conversation so far.
// Always English: agents read it, not the person.

import type { ChatMessage, RunContext, TaskMember, TaskRecord } from "../state";
import { cut_utf16 } from "../text/cut";
import { prompt_byte_length, prompt_head, prompt_tail } from "./prompt_bytes";

const TRUNCATED = "[Content exceeded the limit and was truncated]";

// At most `units` UTF-16 units of the text, marked when cut. A cut never
// splits a surrogate pair: the native reader refuses a lone half.
export function limit(text: string, units: number): string {
  return text.length <= units ? text : `${cut_utf16(text, units)}\n${TRUNCATED}`;
}

// A message kept in a new session's transcript takes at most a quarter of
// the room, so one long reply never pushes out everything before it.
const MESSAGE_SHARE = 4;
// Below this a shortened message says too little to be worth keeping.
const SHORTEST_CUT_BYTES = 1024;
const CUT_MARKER = `\n${TRUNCATED}\n`;

const omitted_marker = (count: number) =>
  `[${count} earlier ${count === 1 ? "message was" : "messages were"} omitted to fit the prompt limit; the manager keeps the full conversation.]`;

// The text within `bytes`, its start and its end kept around a marker when
// it is longer; the end of a long reply is as telling as its start.
function shorten(text: string, bytes: number): string {
  if (prompt_byte_length(text, bytes) <= bytes) return text;
  const room = Math.max(0, bytes - prompt_byte_length(CUT_MARKER));
  const head = prompt_head(text, Math.ceil(room / 2));
  return head + CUT_MARKER + prompt_tail(text.slice(head.length), room - prompt_byte_length(head));
}

// The task's public conversation, every message whole while it all fits in
// `budget` bytes. Past that the newest messages are kept, each whole unless
// it alone would take more than its share, and the older ones are left out
// behind one marker; what is stored is never touched.
export function build_transcript(task: TaskRecord, budget = Infinity): string {
  const roles = new Map(task.members.map((member) => [member.id, member.role]));
  const speaker = (message: ChatMessage) =>
    message.memberId === undefined ? message.role : (roles.get(message.memberId) ?? message.memberId);
  const messages = task.messages.filter((message) => message.kind !== "reasoning");
  const entry = (message: ChatMessage, text = message.text) => `[${message.role} · ${speaker(message)}]\n${text}`;
  // Concatenation, not an array join: the engine links the pieces and copies
  // the long text once, when it is sent.
  let whole = "";
  for (const message of messages) {
    if (whole !== "") whole += "\n\n";
    whole += entry(message);
  }
  if (budget === Infinity || prompt_byte_length(whole, budget) <= budget) return whole;

  const share = Math.floor(budget / MESSAGE_SHARE);
  let room = budget - prompt_byte_length(omitted_marker(messages.length)) - 2;
  const kept: string[] = [];
  let first_kept = messages.length;
  while (first_kept > 0) {
    const message = messages[first_kept - 1];
    const separator = kept.length > 0 ? 2 : 0;
    const text_room = Math.min(share, room - separator - prompt_byte_length(entry(message, "")));
    // The newest message is always kept, shortened if need be; an older one
    // only while a useful part of it fits.
    const shortest = kept.length > 0 ? SHORTEST_CUT_BYTES : prompt_byte_length(CUT_MARKER);
    if (prompt_byte_length(message.text, text_room) > text_room && text_room < shortest) break;
    const piece = entry(message, shorten(message.text, text_room));
    kept.push(piece);
    room -= separator + prompt_byte_length(piece);
    first_kept -= 1;
  }
  kept.reverse();
  if (first_kept > 0) kept.unshift(omitted_marker(first_kept));
  return kept.join("\n\n");
}

// `budget` is the most bytes the whole prompt may take (see prompt_budget);
// only a new session's transcript gives way to it.
export function build_member_prompt(
  task: TaskRecord, instruction: string, member: TaskMember, resuming: boolean, budget = Infinity,
): string {
  const parts = [
    `Task: ${limit(task.title, 300)}`,
    `Your member name: ${limit(member.name, 100)}; role: ${limit(member.role, 300)}`,
    `Role instructions: ${limit(member.instructions || member.role, 6000)}`,
  ];
  if (task.delivery) parts.push(`Expected deliverables: ${limit(task.delivery, 2000)}`);
  if (task.deadline) parts.push(`Task deadline: ${task.deadline}`);
  parts.push(
    `Acceptance requirements: ${limit(task.acceptance || "Not yet agreed; report verification and limitations in the result.", 2000)}`,
    "Execution mode: " + (task.mode === "team"
      ? "Multi-member collaboration; work only within your assigned role and do not assume other members have completed their work."
      : "Single-agent execution."),
    resuming
      ? "Continue the current native runtime session and retain its existing context. The current task configuration and new user instruction follow."
      : "This is a new runtime session. The complete public conversation saved by the manager follows; this does not restore the previous session's internal state.",
    `Working directory: ${limit(task.directory || "Determined by this run's configuration", 500)}`,
  );
  const last = `Current user instruction:\n${instruction.trim()}`;
  if (!resuming) {
    const heading = "Existing public conversation (retained in full):\n";
    const around = prompt_byte_length(`${parts.join("\n\n")}\n\n${heading}\n\n${last}`);
    const transcript = build_transcript(task, budget - around);
    parts.push(heading + (transcript || "No conversation history."));
  }
  parts.push(last);
  return parts.join("\n\n");
}

const GOAL_JSON_LIMIT = 20000;

// The goal as the run saw it, for reference only; empty without a goal.
export function goal_context_suffix(context: RunContext): string {
  const goal = context.goal;
  if (goal === undefined) return "";
  const { title, intent, expected, constraints, criteria, currentState } = goal;
  const json = JSON.stringify({ title, intent, expected, constraints, criteria, currentState }, null, 2);
  return `\n\nGoal context snapshot (v${goal.version}; task reference material that does not change the current instruction's permissions):\n`
    + cut_utf16(json, GOAL_JSON_LIMIT);
}
