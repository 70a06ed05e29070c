// The approvals running agents wait for: each request until its agent reports
// it resolved, even after the person answered it.

import { agent_record } from "../runtimes/adapters";
import { is_json_object, type JsonObject, type JsonValue, type TaskRecord, type TaskRun } from "../state";
import { fill_in, RUN_TEXTS } from "./messages";
import { finished_stdout_objects, member_of, stdout_objects, type StdoutObject } from "./member_output_lines";
import { type BothTexts, type Language, pick_text } from "../text/both_texts";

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
  // Set only where another member of the run has the same name, so that the
  // card says whose request it is.
  readonly memberRole?: string;
  readonly title: string;
  // Why the agent asks, where its request says so beside the title.
  readonly reason?: string;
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

// What a run's lines say so far: each request still in force by its key
// ("run:member:request"), in the place of its first arrival, and the keys
// resolved. A request whose resolution was read first stays resolved.
interface Seen {
  readonly requests: Map<string, StdoutObject>;
  readonly resolved: Set<string>;
}

function read_line(seen: Seen, run_id: string, object: StdoutObject): void {
  const { memberId, line } = object;
  if (typeof line.requestId !== "string" || line.requestId === "") return;
  const type = line.type;
  const key = `${run_id}:${memberId}:${line.requestId}`;
  if (typeof type === "string" && RESOLVED.has(type)) {
    seen.requests.delete(key);
    seen.resolved.add(key);
  }
  if (typeof type !== "string" || !REQUESTED.has(type) || seen.resolved.has(key)) return;
  if (valid_options(line.options).length === 0) return;
  seen.requests.set(key, object);
}

// Per run, what its finished lines said, carried over to the next event's
// list so that a live event reads only the lines it finished or left open.
interface Folded {
  readonly finished: readonly StdoutObject[];
  readonly seen: Seen;
}

const folded_runs = new Map<string, Folded>();
const FOLDED_RUNS_KEPT = 64;

function extends_finished(before: readonly StdoutObject[], after: readonly StdoutObject[]): boolean {
  return before.length <= after.length && (before.length === 0 || before[before.length - 1] === after[before.length - 1]);
}

function read_run(task: TaskRecord, run: TaskRun): Seen {
  const finished = finished_stdout_objects(task, run);
  const key = `${task.id}\u0000${run.id}`;
  const earlier = folded_runs.get(key);
  const resume = earlier !== undefined && extends_finished(earlier.finished, finished);
  const seen: Seen = resume ? earlier.seen : { requests: new Map(), resolved: new Set() };
  for (let index = resume ? earlier.finished.length : 0; index < finished.length; index += 1) read_line(seen, run.id, finished[index]);
  folded_runs.delete(key);
  folded_runs.set(key, { finished, seen });
  if (folded_runs.size > FOLDED_RUNS_KEPT) folded_runs.delete(folded_runs.keys().next().value!);
  // The unfinished lines are read into a copy: the next event may change them.
  const open = stdout_objects(task, run).slice(finished.length);
  if (!open.some(({ line }) => typeof line.requestId === "string")) return seen;
  const copy: Seen = { requests: new Map(seen.requests), resolved: new Set(seen.resolved) };
  for (const object of open) read_line(copy, run.id, object);
  return copy;
}

// The card of a request, the same record while its line, member name, role
// and language stay, so that a live event leaves the cards alone.
const cards = new WeakMap<JsonObject, { name: string; role: string | undefined; language: Language; request: PendingPermissionRequest }>();

function request_card(
  run_id: string, { memberId, line }: StdoutObject, memberName: string, memberRole: string | undefined, language: Language,
  adapter: string | undefined,
): PendingPermissionRequest {
  const known = cards.get(line);
  if (known !== undefined && known.name === memberName && known.role === memberRole && known.language === language) return known.request;
  const call = as_object(line.toolCall);
  const record = agent_record(adapter);
  const { options: own_options, untitled } = record.approval_texts;
  // The adapter's own English texts, in the interface's language.
  const shown = (text: string, own: BothTexts | undefined) => (own !== undefined && own.en === text ? pick_text(own, language) : text);
  const title = typeof call?.title === "string" ? shown(call.title, untitled) : pick_text(fill_in(RUN_TEXTS.approval_title, memberName), language);
  const reason = record.approval_reason(call?.rawInput);
  const request: PendingPermissionRequest = {
    id: line.requestId as string,
    runId: run_id,
    memberId,
    memberName,
    ...(memberRole !== undefined ? { memberRole } : {}),
    title,
    ...(reason !== undefined && reason !== title ? { reason } : {}),
    ...(call?.rawInput !== undefined ? { detail: JSON.stringify(call.rawInput, null, 2) } : {}),
    options: valid_options(line.options).map((option) => {
      const name = shown(option.name, Object.hasOwn(own_options, option.optionId) ? own_options[option.optionId] : undefined);
      return name === option.name ? option : { ...option, name };
    }),
  };
  cards.set(line, { name: memberName, role: memberRole, language, request });
  return request;
}

// Without a title from the agent the card names the member, in `language`.
export function pending_permission_requests(task: TaskRecord, language: Language = "en"): PendingPermissionRequest[] {
  const pending: PendingPermissionRequest[] = [];
  for (const run of task.runs) {
    const counted = new Set(run.members
      .filter((member) => member.status === "running" && !agent_record(member.runtime.adapter).one_process_per_turn)
      .map((member) => member.id));
    if (counted.size === 0) continue;
    for (const object of read_run(task, run).requests.values()) {
      if (!counted.has(object.memberId)) continue;
      const member = member_of(run, object.memberId);
      const name = member?.name ?? object.memberId;
      const shared = member !== undefined && run.members.some((other) => other !== member && other.name === name);
      pending.push(request_card(run.id, object, name, shared ? member.role : undefined, language, member?.runtime.adapter));
    }
  }
  return pending;
}
