// How an event moves a run member's status: the first terminal event wins, a
// start never revives a settled member, and an interrupted member may still
// learn how its turn ended.

import type { MemberRunStatus, RuntimeEventKind } from "../state";

export function next_member_status(current: MemberRunStatus, kind: RuntimeEventKind): MemberRunStatus {
  switch (kind) {
    case "started":
      return is_settled(current) ? current : "running";
    case "completed":
    case "failed":
    case "stopped":
      return current === "running" || current === "interrupted" ? kind : current;
    default:
      return current;
  }
}

function is_settled(status: MemberRunStatus): boolean {
  return status === "completed" || status === "failed" || status === "stopped" || status === "interrupted";
}

export const EVENT_KINDS: ReadonlySet<string> = new Set(["started", "stdout", "stderr", "completed", "failed", "stopped"]);
