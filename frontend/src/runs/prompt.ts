// What each member is told when a run starts: its part of the task, and
// either the session it continues or the whole public conversation so far.
// Always English: agents read it, not the person.

import type { ChatMessage, RunContext, TaskMember, TaskRecord } from "../state";
import { cut_utf16 } from "../text/cut";

const TRUNCATED = "[Content exceeded the limit and was truncated]";

// At most `units` UTF-16 units of the text, marked when cut. A cut never
// splits a surrogate pair: the native reader refuses a lone half.
export function limit(text: string, units: number): string {
  return text.length <= units ? text : `${cut_utf16(text, units)}\n${TRUNCATED}`;
}

export function build_transcript(task: TaskRecord): string {
  const roles = new Map(task.members.map((member) => [member.id, member.role]));
  const speaker = (message: ChatMessage) =>
    message.memberId === undefined ? message.role : (roles.get(message.memberId) ?? message.memberId);
  // Concatenation, not an array join: the engine links the pieces and copies
  // the long text once, when it is sent.
  let transcript = "";
  for (const message of task.messages) {
    if (message.kind === "reasoning") continue;
    if (transcript !== "") transcript += "\n\n";
    transcript += `[${message.role} · ${speaker(message)}]\n${message.text}`;
  }
  return transcript;
}

export function build_member_prompt(task: TaskRecord, instruction: string, member: TaskMember, resuming: boolean): string {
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
  if (!resuming) {
    const transcript = build_transcript(task);
    parts.push(`Existing public conversation (retained in full):\n${transcript || "No conversation history."}`);
  }
  parts.push(`Current user instruction:\n${instruction.trim()}`);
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
