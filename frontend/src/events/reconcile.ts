// Bringing the workspace in line with the turns the native side reports live,
// after a reload or once a task's history is ready: members without a live
// turn are interrupted and stop streaming, members with one run again, and
// every member's derived messages and session id are rebuilt from its events.

import {
  assign, map_shared, type ChatMessage, type MemberRunStatus, type RunMember, type TaskRecord, type TaskRun,
  type WorkspaceSnapshot,
} from "../state";
import { agent_record } from "../runtimes/adapters";
import { same_text_copy } from "../text/grown_text";
import { derived_message, member_message_prefix, sort_by_created_at } from "./derived_messages";
import { member_output_state, member_session_id } from "./member_output";
import { repeats_replies, type MemberOutput } from "../output/output_state";

export interface LiveTurn {
  readonly runId: string;
  readonly memberId: string;
  // A turn that is stopping still counts as live.
  readonly stopping: boolean;
}

function live_key(run_id: string | undefined, member_id: string | undefined): string {
  return `${run_id ?? ""}\u0000${member_id ?? ""}`;
}

function reconciled_status(status: MemberRunStatus, live: boolean): MemberRunStatus {
  if (live) return status === "running" || status === "interrupted" ? "running" : status;
  return status === "running" ? "interrupted" : status;
}

class MessageEditor {
  private list: ChatMessage[] | undefined;
  private positions: Map<string, number> | undefined;

  constructor(private readonly original: readonly ChatMessage[]) {}

  get messages(): readonly ChatMessage[] {
    return this.list ?? this.original;
  }

  private editable(): ChatMessage[] {
    this.list ??= this.original.slice();
    return this.list;
  }

  private index_of(id: string): number | undefined {
    if (this.positions === undefined) {
      this.positions = new Map();
      this.messages.forEach((message, index) => this.positions?.set(message.id, index));
    }
    return this.positions.get(id);
  }

  stop_streaming(is_live: (message: ChatMessage) => boolean): void {
    this.messages.forEach((message, index) => {
      if (message.streaming === true && !is_live(message)) this.editable()[index] = same_text_copy(message, { streaming: false });
    });
  }

  drop(should_drop: (message: ChatMessage) => boolean): void {
    if (!this.messages.some(should_drop)) return;
    this.list = this.messages.filter((message) => !should_drop(message));
    this.positions = undefined;
  }

  // Whether some message's id starts with the prefix: when none does, the
  // member's messages are all new and `put` need not look any of them up.
  holds_prefix(prefix: string): boolean {
    return this.messages.some((message) => message.id.startsWith(prefix));
  }

  put(output: MemberOutput, prefix: string, run_id: string, member_id: string, streaming: boolean, fresh = false): void {
    const id = prefix + output.key;
    if (fresh) {
      const list = this.editable();
      this.positions?.set(id, list.length);
      list.push(derived_message(undefined, output, run_id, member_id, streaming, id));
      return;
    }
    const index = this.index_of(id);
    const existing = index === undefined ? undefined : this.messages[index];
    const next = derived_message(existing, output, run_id, member_id, streaming, id);
    if (next === existing) return;
    const list = this.editable();
    if (index === undefined) {
      this.positions?.set(id, list.length);
      list.push(next);
    } else {
      list[index] = next;
    }
  }
}

function reconcile_task(task: TaskRecord, live: ReadonlySet<string>): TaskRecord {
  const editor = new MessageEditor(task.messages);
  editor.stop_streaming((message) => live.has(live_key(message.runId, message.memberId)));

  let runs = task.runs;
  if (task.demo !== true) {
    runs = map_shared(task.runs, (run: TaskRun) => assign(run, {
      members: map_shared(run.members, (member: RunMember) => {
        const is_live = live.has(live_key(run.id, member.id));
        const status = reconciled_status(member.status, is_live);
        const settled = assign(member, { status });
        const outputs = member_output_state(task, run, settled).outputs;
        const streaming = status === "running" && is_live;
        const prefix = member_message_prefix(run.id, member.id);
        if (agent_record(member.runtime.adapter).result_repeats_replies && outputs.length > 0) {
          const current = new Set(outputs.map((output) => prefix + output.key));
          editor.drop((message) => message.id.startsWith(`${prefix}result:`) && !current.has(message.id)
            // A final result shown as its own message that only repeats the replies.
            && repeats_replies(message.text, outputs));
        }
        // Output keys are distinct, so a member without messages yet gets one new message per output.
        const fresh = !editor.holds_prefix(prefix);
        for (const output of outputs) editor.put(output, prefix, run.id, member.id, output.streaming && streaming, fresh);
        return assign(settled, { sessionId: member_session_id(task, run, member) });
      }),
    }));
  }
  const messages = sort_by_created_at(editor.messages);
  return messages === task.messages && runs === task.runs ? task : assign(task, { messages, runs });
}

export function reconcile_active_turns(snapshot: WorkspaceSnapshot, live_turns: readonly LiveTurn[]): WorkspaceSnapshot {
  const live = new Set(live_turns.map((turn) => live_key(turn.runId, turn.memberId)));
  const tasks = map_shared(snapshot.tasks, (task) => reconcile_task(task, live));
  return assign(snapshot, { tasks });
}
