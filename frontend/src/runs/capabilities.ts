// What a running member accepts while its turn runs, as its runtime last
// reported it, and which running members a message would reach.

import { is_json_object, type RunMember, type TaskRecord, type TaskRun } from "../state";
import { finished_stdout_objects, stdout_objects, type StdoutObject } from "./member_output_lines";

export interface RuntimeCapabilities {
  readonly steer: boolean;
  readonly followUp: boolean;
  readonly approvals: boolean;
}

const NONE: RuntimeCapabilities = Object.freeze({ steer: false, followUp: false, approvals: false });

// What the member's lines in `lines[from, to)` say, the last one telling.
function latest_in(
  lines: readonly StdoutObject[], from: number, to: number, member_id: string, before: RuntimeCapabilities,
): RuntimeCapabilities {
  let capabilities = before;
  for (let index = from; index < to; index += 1) {
    const { memberId, line } = lines[index];
    if (memberId !== member_id || line.type !== "runtime.capabilities") continue;
    const source = is_json_object(line.capabilities) ? line.capabilities : line;
    capabilities = { steer: source.steer === true, followUp: source.followUp === true, approvals: source.approvals === true };
  }
  return capabilities;
}

// What a member's finished lines said, as far as they were read: a later
// event list holds the same finished lines and more, so each look reads only
// the lines that came since, not the whole run's output on every event.
interface FinishedRead {
  readonly lines: readonly StdoutObject[];
  readonly count: number;
  readonly capabilities: RuntimeCapabilities;
}
const finished_reads = new WeakMap<TaskRun, Map<string, FinishedRead>>();

export function member_capabilities(task: TaskRecord, run: TaskRun, member: RunMember): RuntimeCapabilities {
  const finished = finished_stdout_objects(task, run);
  let reads = finished_reads.get(run);
  if (reads === undefined) finished_reads.set(run, (reads = new Map<string, FinishedRead>()));
  const before = reads.get(member.id);
  const go_on = before !== undefined && before.count <= finished.length
    && (before.count === 0 || finished[before.count - 1] === before.lines[before.count - 1]);
  const read = latest_in(finished, go_on ? before.count : 0, finished.length, member.id, go_on ? before.capabilities : NONE);
  reads.set(member.id, { lines: finished, count: finished.length, capabilities: read });
  const all = stdout_objects(task, run);
  return latest_in(all, finished.length, all.length, member.id, read);
}

export interface RunningRecipient {
  readonly run: TaskRun;
  readonly member: RunMember;
  readonly capabilities: RuntimeCapabilities;
}

// Per task record and recipient: the send box compares a record's with the
// one before on every live event, and each asks for them twice.
const found_by_task = new WeakMap<TaskRecord, Map<string, readonly RunningRecipient[]>>();

// `recipient` is a member id or "all".
export function running_recipients(task: TaskRecord, recipient: string): readonly RunningRecipient[] {
  let by_recipient = found_by_task.get(task);
  if (by_recipient === undefined) found_by_task.set(task, (by_recipient = new Map<string, readonly RunningRecipient[]>()));
  let found = by_recipient.get(recipient);
  if (found === undefined) {
    const running: RunningRecipient[] = [];
    for (const run of task.runs) {
      for (const member of run.members) {
        if (member.status !== "running" || (recipient !== "all" && member.id !== recipient)) continue;
        running.push({ run, member, capabilities: member_capabilities(task, run, member) });
      }
    }
    by_recipient.set(recipient, (found = running));
  }
  return found;
}

export function can_steer_recipients(task: TaskRecord, recipient: string): boolean {
  const found = running_recipients(task, recipient);
  return found.length > 0 && found.every(({ capabilities }) => capabilities.steer || capabilities.followUp);
}

// The input waits in a queue until the current turn ends.
export function steer_is_follow_up(task: TaskRecord, recipient: string): boolean {
  return running_recipients(task, recipient).some(({ capabilities }) => capabilities.followUp && !capabilities.steer);
}
