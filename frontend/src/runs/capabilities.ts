// What a running member accepts while its turn runs, as its runtime last
// reported it, and which running members a message would reach.

import { is_json_object, type RunMember, type TaskRecord, type TaskRun } from "../state";
import { stdout_objects } from "./member_output_lines";

export interface RuntimeCapabilities {
  readonly steer: boolean;
  readonly followUp: boolean;
  readonly approvals: boolean;
}

const NONE: RuntimeCapabilities = Object.freeze({ steer: false, followUp: false, approvals: false });

export function member_capabilities(task: TaskRecord, run: TaskRun, member: RunMember): RuntimeCapabilities {
  let capabilities = NONE;
  for (const { memberId, line } of stdout_objects(task, run)) {
    if (memberId !== member.id || line.type !== "runtime.capabilities") continue;
    const source = is_json_object(line.capabilities) ? line.capabilities : line;
    capabilities = { steer: source.steer === true, followUp: source.followUp === true, approvals: source.approvals === true };
  }
  return capabilities;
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
