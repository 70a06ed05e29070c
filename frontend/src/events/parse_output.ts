// Turning a run member's events into its output state: lines are assembled
// from the events that carry them (a line longer than one chunk arrives in
// several), each whole line is handed to the agent record's reader.

import { is_json_object, type JsonObject, type RuntimeAdapter, type RuntimeEvent } from "../state";
import { agent_record } from "../runtimes/adapters";
import {
  end_streaming, find_output, keep_stderr, put_output, set_activity, set_last_event_at, type WorkingState,
} from "../output/output_state";
import { object_field, text_field } from "../output/record_fields";
import { note_grown_text } from "../text/grown_text";

// The longest unfinished line kept while waiting for its continuation, in
// UTF-16 code units; the native reader refuses longer lines anyway.
export const PENDING_LINE_LIMIT = 4_194_304;

const SESSION_ID = /^[a-zA-Z0-9][a-zA-Z0-9_-]{0,255}$/;

function parse_json(text: string): { value: unknown } | undefined {
  try {
    return { value: JSON.parse(text) as unknown };
  } catch {
    // Not JSON, or nested deeper than the engine's parser goes.
    return undefined;
  }
}

const PERMISSION_REQUESTED = new Set(["runtime.permission_requested", "kimi.permission_requested"]);
const PERMISSION_RESOLVED = new Set(["runtime.permission_resolved", "kimi.permission_resolved"]);

// Keeps the requests the agent still waits on.
function follow_permissions(state: WorkingState, record: JsonObject, type: string): void {
  const id = text_field(record, "requestId");
  if (id === "") return;
  if (PERMISSION_RESOLVED.has(type)) {
    state.resolvedPermissions = new Set(state.resolvedPermissions).add(id);
    if (state.permissionWaits.has(id)) {
      const waits = new Map(state.permissionWaits);
      waits.delete(id);
      state.permissionWaits = waits;
    }
  } else if (PERMISSION_REQUESTED.has(type) && !state.resolvedPermissions.has(id)) {
    state.permissionWaits = new Map(state.permissionWaits).set(id, text_field(object_field(record, "toolCall"), "title"));
  }
}

export function dispatch_record(state: WorkingState, record: JsonObject, createdAt: string, adapter: RuntimeAdapter): void {
  const agent = agent_record(adapter);
  const candidate = agent.session_of(record);
  if (typeof candidate === "string" && SESSION_ID.test(candidate)) state.sessionId = candidate;

  const type = text_field(record, "type");
  follow_permissions(state, record, type);
  switch (type) {
    case "runtime.permission_requested":
      set_activity(state, "waiting", "Waiting for tool permission", text_field(object_field(record, "toolCall"), "title"));
      break;
    case "runtime.permission_resolved":
      set_activity(state, "waiting", "Permission choice submitted; waiting for runtime");
      break;
    default:
      agent.read_output?.(state, record, createdAt);
  }
  // While a request is open the agent waits on the person, whatever else its
  // output said since (an agent may close its message after asking).
  if (state.permissionWaits.size > 0 && state.activity.label !== "Waiting for tool permission") {
    set_activity(state, "waiting", "Waiting for tool permission", [...state.permissionWaits.values()].at(-1));
  }
}

// True when the line was JSON, whatever it held; false when it did not parse.
export function dispatch_output_line(state: WorkingState, line: string, createdAt: string, adapter: RuntimeAdapter): boolean {
  const parsed = parse_json(line);
  if (parsed === undefined) return false;
  if (is_json_object(parsed.value)) dispatch_record(state, parsed.value, createdAt, adapter);
  return true;
}

function is_blank_char(text: string, index: number): boolean {
  return text.slice(index, index + 1).trim() === "";
}

// The last character of the pieces once trailing white space is trimmed.
function last_visible_char(pieces: readonly string[]): string {
  for (let piece = pieces.length - 1; piece >= 0; piece -= 1) {
    const text = pieces[piece];
    for (let index = text.length - 1; index >= 0; index -= 1) {
      if (!is_blank_char(text, index)) return text[index];
    }
  }
  return "";
}

function first_visible_char(text: string): string {
  return text.trimStart().slice(0, 1);
}

// A text that begins with "{" or "[" can only parse when it ends with "}" or
// "]", so a long unfinished line is joined and parsed only then.
function could_be_json(first: string, last: string): boolean {
  return (first !== "{" && first !== "[") || last === "}" || last === "]";
}

function parses_as_object(text: string): boolean {
  const trimmed = text.trim();
  if (!trimmed.startsWith("{") || !trimmed.endsWith("}")) return false;
  const parsed = parse_json(text);
  return parsed !== undefined && is_json_object(parsed.value);
}

function assemble_lines(state: WorkingState, event: RuntimeEvent, adapter: RuntimeAdapter): void {
  const text = event.text;
  // The working state's own list: a copy of any cached state's, so it grows in place.
  let head: string[] = state.pendingPieces;
  let head_length = state.pendingLength;
  let time = state.pendingAt ?? event.timestamp;
  // A new whole record after an unfinished line: the unfinished line was cut
  // off (for example between two turns) and is given up.
  if (head.length > 0 && !text.startsWith("\n") && parses_as_object(text)) {
    head = [];
    head_length = 0;
    time = event.timestamp;
  }
  state.pendingPieces = [];
  state.pendingLength = 0;
  state.pendingAt = undefined;

  const segments = text.split("\n");
  for (let index = 0; index < segments.length; index += 1) {
    const pieces = index === 0 && head.length > 0 ? head : [segments[index]];
    if (pieces === head) head.push(segments[0]);
    const length = index === 0 ? head_length + segments[0].length : segments[index].length;
    const last = index === segments.length - 1;
    const first_char = first_visible_char(pieces[0]);
    if (first_char === "" && pieces.length === 1) continue;
    const end_char = last_visible_char(pieces);
    if (!last || could_be_json(first_char, end_char)) {
      const line = pieces.length === 1 ? pieces[0] : pieces.join("");
      if (dispatch_output_line(state, line.trim(), time, adapter) || !last) {
        time = event.timestamp;
        continue;
      }
      pieces.length = 0;
      pieces.push(line);
    }
    if ((first_char === "{" || first_char === "[") && length <= PENDING_LINE_LIMIT) {
      state.pendingPieces = pieces;
      state.pendingLength = length;
      state.pendingAt = time;
    }
    time = event.timestamp;
  }
}

// Feeds one event into the state, which is changed in place; callers apply it
// only to a private copy.
export function parse_runtime_output(state: WorkingState, event: RuntimeEvent, adapter: RuntimeAdapter): void {
  set_last_event_at(state, event.timestamp);
  switch (event.kind) {
    case "started":
      set_activity(state, "starting", "Runtime started");
      return;
    case "failed":
      state.failedText = event.text;
      end_streaming(state);
      return;
    case "completed":
    case "stopped":
      end_streaming(state);
      return;
    case "stderr":
      keep_stderr(state, event.text);
      return;
    case "stdout":
      break;
    default:
      return;
  }
  if (agent_record(adapter).one_process_per_turn) {
    if (state.genericAt === undefined) state.genericAt = event.timestamp;
    // The text only grows, so it is not blank once an output holds it or this
    // piece is not: only the piece is looked at, never the whole text again.
    const shown = find_output(state, "stdout") !== undefined || event.text.trim() !== "";
    state.genericText = state.genericText.grow(event.text);
    if (shown) {
      put_output(state, "stdout", state.genericText.text, state.genericAt, true);
      const output = find_output(state, "stdout");
      if (output !== undefined) note_grown_text(output, state.genericText);
    }
    set_activity(state, "responding", "Receiving runtime output");
    return;
  }
  assemble_lines(state, event, adapter);
}
