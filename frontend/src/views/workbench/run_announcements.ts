import { MEMBER_STATUS_LABELS } from "../../navigation/labels";
import { is_settled_status, type ChatMessage, type TaskRecord } from "../../state";
import type { BothTexts } from "../../text/both_texts";
import { grown_text_of } from "../../text/grown_text";

const texts = {
  replied: { zh: "{name} 回复：{text}", en: "{name} replied: {text}" },
  ended: { zh: "{name}：{status}", en: "{name}: {status}" },
};

// How much of a reply is read out: the person reads on in the conversation.
const SPOKEN_CHARACTERS = 300;
// A turn adds and finishes its replies at the end of the conversation; only
// that many of the last messages are looked at on each change.
const LOOKED_AT = 50;

// The reply's start, read through its grown text where it has one: a long
// command-line reply read whole would be copied into one string for it.
function opening(message: ChatMessage): string {
  return grown_text_of(message)?.start(SPOKEN_CHARACTERS * 2) ?? message.text.slice(0, SPOKEN_CHARACTERS * 2);
}

function blank(message: ChatMessage, start: string): boolean {
  return start.trim() === "" && (start.length === message.text.length || message.text.trim() === "");
}

function spoken(message: ChatMessage, opening: string): string {
  const start = opening.replace(/\s+/g, " ").trim();
  return start.length > SPOKEN_CHARACTERS || message.text.length > SPOKEN_CHARACTERS * 2 ? `${start.slice(0, SPOKEN_CHARACTERS)}…` : start;
}

function member_name(task: TaskRecord, message: ChatMessage): string {
  const run = task.runs.find((each) => each.id === message.runId);
  return (run?.members ?? task.members).find((member) => member.id === message.memberId)?.name
    ?? task.members.find((member) => member.id === message.memberId)?.name ?? "";
}

// What a screen reader is told when the task changes from `before` to
// `after`: each agent reply that finished (its start, not every streamed
// character) and each member whose run ended, with how it ended.
export function run_announcements(before: TaskRecord, after: TaskRecord, pick: (texts: BothTexts) => string): string[] {
  const lines: string[] = [];
  if (before.messages !== after.messages) {
    // A reply is new only to a run that was going or not yet there: one of
    // an ended run came with the task's history as it was read.
    const runs = new Map(before.runs.map((run) => [run.id, run.members.some((member) => member.status === "running")]));
    const earlier = new Map(before.messages.slice(-LOOKED_AT).map((message) => [message.id, message]));
    const known = new Set(before.messages.length > LOOKED_AT ? before.messages.slice(-LOOKED_AT * 2).map((message) => message.id) : []);
    for (const message of after.messages.slice(-LOOKED_AT)) {
      if (message.role !== "assistant" || message.streaming === true) continue;
      const start = opening(message);
      if (blank(message, start)) continue;
      if (message.runId === undefined || runs.get(message.runId) === false) continue;
      const was = earlier.get(message.id);
      if (was === undefined ? known.has(message.id) : was.streaming !== true) continue;
      lines.push(pick(texts.replied).replace("{name}", member_name(after, message)).replace("{text}", spoken(message, start)));
    }
  }
  if (before.runs !== after.runs) {
    const statuses = new Map(before.runs.flatMap((run) => run.members.map((member) => [`${run.id}\u0000${member.id}`, member.status] as const)));
    for (const run of after.runs) {
      for (const member of run.members) {
        // A run the shown record did not hold yet started and ended meanwhile.
        const was = statuses.get(`${run.id}\u0000${member.id}`);
        if (!is_settled_status(member.status) || (was !== undefined && was !== "running")) continue;
        lines.push(pick(texts.ended).replace("{name}", member.name).replace("{status}", pick(MEMBER_STATUS_LABELS[member.status])));
      }
    }
  }
  return lines;
}
