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

// `recipient` is a member id or "all".
export function running_recipients(task: TaskRecord, recipient: string): RunningRecipient[] {
  const found: RunningRecipient[] = [];
  for (const run of task.runs) {
    for (const member of run.members) {
      if (member.status !== "running" || (recipient !== "all" && member.id !== recipient)) continue;
      found.push({ run, member, capabilities: member_capabilities(task, run, member) });
    }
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
