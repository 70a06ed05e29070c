// What the send box offers for the shown run and the chosen recipients: the
// text area's placeholder, whether the button sends, its label and hint.

import type { TaskRecord } from "../state";
import { task_has_running_member } from "../tasks/activity";
import { can_steer_recipients, steer_is_follow_up } from "./capabilities";
import type { BothTexts } from "../text/both_texts";

export const SEND_BOX_TEXTS = {
  placeholder_demo: { zh: "创建真实任务后即可开始…", en: "Create a real task to start…" },
  placeholder_past: { zh: "历史运行为只读", en: "Past runs are read-only" },
  placeholder_follow_up: { zh: "排队一条后续消息；输入 @ 引用文件或文件夹…", en: "Queue a follow-up; type @ to reference a file or folder…" },
  placeholder_steer: { zh: "向运行中的智能体发送消息；输入 @ 引用文件或文件夹…", en: "Message the running agent; type @ to reference a file or folder…" },
  placeholder_wait: { zh: "写下你的下一条指令；本次运行结束后再发送…", en: "Write your next instruction; send it when this run finishes…" },
  placeholder: { zh: "描述任务，输入 @ 引用文件，或粘贴图片和文件…", en: "Describe the task, type @ to reference files, or paste images and files…" },
  cannot_steer: { zh: "此运行时不支持在运行中接收消息", en: "This runtime does not support messages during a run" },
  send: { zh: "发送指令", en: "Send instruction" },
  append: { zh: "追加消息", en: "Append message" },
  queue: { zh: "排队后续消息", en: "Queue follow-up message" },
  hint_append: { zh: "追加到当前运行", en: "Append to current run" },
  hint_queue: { zh: "排队后续消息 · 当前工作继续", en: "Queue a follow-up · Current work continues" },
} satisfies Record<string, BothTexts>;

const T = SEND_BOX_TEXTS;

export interface SendBoxInput {
  readonly task: TaskRecord;
  // A run other than the latest is shown.
  readonly past: boolean;
  // A member id or "all".
  readonly recipient: string;
  readonly sending: boolean;
  readonly pasting: boolean;
  readonly text: string;
  readonly attachments: number;
}

export interface SendBoxState {
  readonly placeholder: BothTexts;
  readonly areaDisabled: boolean;
  readonly sendDisabled: boolean;
  // Why the button is disabled, when a running member cannot take messages.
  readonly reason?: BothTexts;
  readonly label: BothTexts;
  readonly hint?: BothTexts;
}

export function send_box_state(input: SendBoxInput): SendBoxState {
  const { task, past, recipient } = input;
  const demo = task.demo === true;
  const running = task_has_running_member(task);
  const steerable = running && can_steer_recipients(task, recipient);
  const follow_up = steerable && steer_is_follow_up(task, recipient);
  const placeholder = demo ? T.placeholder_demo
    : past ? T.placeholder_past
    : steerable ? (follow_up ? T.placeholder_follow_up : T.placeholder_steer)
    : running ? T.placeholder_wait
    : T.placeholder;
  const blocked = running && !steerable;
  const empty = input.text.trim() === "" && input.attachments === 0;
  return {
    placeholder,
    areaDisabled: demo || past,
    sendDisabled: demo || past || input.sending || blocked || input.pasting || empty,
    ...(blocked && !demo && !past ? { reason: T.cannot_steer } : {}),
    label: !steerable ? T.send : follow_up ? T.queue : T.append,
    ...(steerable ? { hint: follow_up ? T.hint_queue : T.hint_append } : {}),
  };
}

// The recipient a send goes to: the first member in solo mode; in a team the
// chosen member, or all members once the chosen one is gone.
export function send_recipient(task: TaskRecord, chosen: string): string {
  if (task.mode === "solo") return task.members[0]?.id ?? chosen;
  return chosen === "all" || task.members.some((member) => member.id === chosen) ? chosen : "all";
}
