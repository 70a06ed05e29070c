// The approvals running agents wait for: each request until its agent reports
// it resolved, even after the person answered it.

import { is_json_object, type JsonObject, type JsonValue, type TaskRecord } from "../state";
import { in_language, type Language } from "../state/refusal";
import { fill_in, RUN_TEXTS } from "./messages";
import { member_of, stdout_objects } from "./member_output_lines";

export interface PermissionOption {
  readonly optionId: string;
  readonly name: string;
  readonly kind: string;
}

export interface PendingPermissionRequest {
  readonly id: string;
  readonly runId: string;
  readonly memberId: string;
  readonly memberName: string;
  readonly title: string;
  readonly detail?: string;
  readonly options: readonly PermissionOption[];
}

const REQUESTED = new Set(["runtime.permission_requested", "kimi.permission_requested"]);
const RESOLVED = new Set(["runtime.permission_resolved", "kimi.permission_resolved"]);

function as_object(value: JsonValue | undefined): JsonObject | undefined {
  return is_json_object(value) ? value : undefined;
}

function valid_options(value: JsonValue | undefined): PermissionOption[] {
  if (!Array.isArray(value)) return [];
  return value.flatMap((item: JsonValue): PermissionOption[] => {
    const option = as_object(item);
    if (option === undefined || typeof option.optionId !== "string" || typeof option.name !== "string") return [];
    return [{ optionId: option.optionId, name: option.name, kind: typeof option.kind === "string" ? option.kind : "" }];
  });
}

// Without a title from the agent the card names the member, in `language`.
// A request whose resolution was read first stays resolved.
export function pending_permission_requests(task: TaskRecord, language: Language = "en"): PendingPermissionRequest[] {
  const requests = new Map<string, PendingPermissionRequest>();
  const resolved = new Set<string>();
  for (const run of task.runs) {
    const counted = new Set(run.members
      .filter((member) => member.status === "running" && member.runtime.adapter !== "generic")
      .map((member) => member.id));
    if (counted.size === 0) continue;
    for (const { memberId, line } of stdout_objects(task, run)) {
      if (!counted.has(memberId) || typeof line.requestId !== "string" || line.requestId === "") continue;
      const type = line.type;
      const key = `${run.id}:${memberId}:${line.requestId}`;
      if (typeof type === "string" && RESOLVED.has(type)) {
        requests.delete(key);
        resolved.add(key);
      }
      if (typeof type !== "string" || !REQUESTED.has(type) || resolved.has(key)) continue;
      const options = valid_options(line.options);
      if (options.length === 0) continue;
      const memberName = member_of(run, memberId)?.name ?? memberId;
      const call = as_object(line.toolCall);
      const request: PendingPermissionRequest = {
        id: line.requestId,
        runId: run.id,
        memberId,
        memberName,
        title: typeof call?.title === "string" ? call.title : in_language(fill_in(RUN_TEXTS.approval_title, memberName), language),
        ...(call?.rawInput !== undefined ? { detail: JSON.stringify(call.rawInput, null, 2) } : {}),
        options,
      };
      // A repeated request keeps the place of its first arrival.
      requests.set(key, request);
    }
  }
  return [...requests.values()];
}
