// The steps every adapter's classification shares: summaries, the failure test,
// the phase a type name implies, tools by name, runtime errors and records that
// no table knows.

import { is_json_object, type JsonObject, type JsonValue } from "../state";
import { object_field, text_field } from "./record_fields";
import { unclassified_title } from "./trace_texts";
import type { TraceCategory, TraceClassification, TraceSeverity } from "./trace_types";

export const SUMMARY_LIMIT = 160;

// Event types and titles repeat across thousands of entries; each distinct
// text is kept once.
const interned = new Map<string, string>();

export function intern(text: string): string {
  const known = interned.get(text);
  if (known !== undefined) return known;
  if (interned.size >= 10_000) interned.clear();
  interned.set(text, text);
  return text;
}

// A record's protocol type path: its type names joined by " / ".
export function type_path(...names: readonly string[]): string {
  return intern(names.join(" / "));
}

export function classification(
  category: TraceCategory, title: string, phase: string | undefined, severity: TraceSeverity,
  eventType: string | undefined, summary: string | undefined,
): TraceClassification {
  return { category, title, phase, severity, eventType, summary };
}

const compacted = (text: string) => text.replace(/[\u0000-\u001f]+/g, " ").trim();

// The text with its control runs made blanks and trimmed, or a start of it
// that begins the same and is longer than a summary: a reply of fifty
// kilobytes is summed up from its first kilobyte, not copied whole twice.
function compacted_start(text: string): string {
  for (let length = 8 * SUMMARY_LIMIT; length < text.length; length *= 4) {
    // Past the limit, the start's own end (which trimming may cut) lies
    // beyond what the summary keeps.
    const start = compacted(text.slice(0, length));
    if (start.length > SUMMARY_LIMIT) return start;
  }
  return compacted(text);
}

// Runs of control characters become one blank; the result is trimmed and cut
// to 160 characters without splitting a surrogate pair; empty means none.
export function compact_summary(text: string): string | undefined {
  let compact = compacted_start(text);
  if (compact.length > SUMMARY_LIMIT) {
    const code = compact.charCodeAt(SUMMARY_LIMIT - 1);
    compact = compact.slice(0, code >= 0xd800 && code <= 0xdbff ? SUMMARY_LIMIT - 1 : SUMMARY_LIMIT).trimEnd();
  }
  return compact === "" ? undefined : compact;
}

// The values that are non-empty texts, joined with " · " and compacted.
export function join_summary(...values: readonly (JsonValue | undefined)[]): string | undefined {
  const texts: string[] = [];
  for (const value of values) if (typeof value === "string" && value !== "") texts.push(value);
  if (texts.length === 0) return undefined;
  return compact_summary(texts.length === 1 ? texts[0] : texts.join(" · "));
}

export function counts_as_failed(record: JsonObject | undefined): boolean {
  if (record === undefined) return false;
  if (record.is_error === true || record.success === false) return true;
  const status = record.status;
  if (status === "failed" || status === "error" || status === "errored") return true;
  for (const key of ["exit_code", "exitCode"]) {
    const code = record[key];
    if (typeof code === "number" && code !== 0) return true;
  }
  return false;
}

function ends_with_word(type: string, words: readonly string[]): boolean {
  for (const word of words) {
    if (!type.endsWith(word)) continue;
    const before = type.length - word.length - 1;
    if (before < 0 || type[before] === "." || type[before] === "_") return true;
  }
  return false;
}

export interface PhaseAndSeverity {
  readonly phase: string | undefined;
  readonly severity: TraceSeverity;
}

const FAILED_PHASE: PhaseAndSeverity = { phase: "Failed", severity: "error" };
const COMPLETED_PHASE: PhaseAndSeverity = { phase: "Completed", severity: "success" };
const STARTED_PHASE: PhaseAndSeverity = { phase: "Started", severity: "neutral" };
const PROGRESS_PHASE: PhaseAndSeverity = { phase: "In progress", severity: "neutral" };
const NO_PHASE: PhaseAndSeverity = { phase: undefined, severity: "neutral" };

export function phase_by_type(type: string, failed: boolean): PhaseAndSeverity {
  if (failed || ends_with_word(type, ["failed", "error"])) return FAILED_PHASE;
  if (ends_with_word(type, ["completed", "success"])) return COMPLETED_PHASE;
  if (ends_with_word(type, ["started", "start"])) return STARTED_PHASE;
  if (ends_with_word(type, ["updated", "delta"])) return PROGRESS_PHASE;
  return NO_PHASE;
}

export interface ToolClass {
  readonly category: TraceCategory;
  readonly title: string;
  readonly summary: string | undefined;
}

const WEB_TOOLS = new Set(["WebSearch", "WebFetch", "web_search", "web_fetch"]);
const COMMAND_TOOLS = new Set(["Bash", "bash", "shell", "execute_command"]);
const FILE_TOOLS = new Set(["Write", "Edit", "write", "edit", "MultiEdit", "NotebookEdit"]);

// A tool by its name and input. A call item summarises a web search or fetch
// by what it looked for alone; an entry puts the tool's name first.
export function tool_by_name(name: string, input: JsonValue | undefined, for_call = false): ToolClass {
  const fields = is_json_object(input) ? input : undefined;
  if (WEB_TOOLS.has(name)) {
    const title = name.toLowerCase().includes("fetch") ? "Read web page" : "Web search";
    const target = text_field(fields, "query") || text_field(fields, "url");
    const summary = for_call ? (join_summary(target) ?? join_summary(name)) : join_summary(name, target);
    return { category: "web-search", title, summary };
  }
  if (COMMAND_TOOLS.has(name)) {
    return { category: "command", title: "Run command", summary: join_summary(text_field(fields, "command") || name) };
  }
  if (FILE_TOOLS.has(name)) {
    const path = text_field(fields, "path") || text_field(fields, "file_path") || text_field(fields, "notebook_path");
    return { category: "file-change", title: "File changes", summary: join_summary(name, path) };
  }
  return { category: "tool", title: "Call tool", summary: join_summary(name) };
}

export function runtime_error(record: JsonObject | undefined, eventType: string | undefined): TraceClassification {
  const error = record?.error;
  const summary = join_summary(
    text_field(record, "message"), text_field(object_field(record, "error"), "message"),
    typeof error === "string" ? error : undefined,
  );
  return classification("diagnostic", "Runtime error", "Failed", "error", eventType, summary);
}

// A record no table knows: titled by its type (else its event), with the
// phase its type name implies.
export function unclassified(record: JsonObject, eventType?: string): TraceClassification {
  const type = text_field(record, "type") || text_field(record, "event");
  const title = type === "" ? "Structured output" : intern(unclassified_title(type));
  const path = eventType ?? (type === "" ? undefined : type);
  const { phase, severity } = phase_by_type(path ?? "", counts_as_failed(record));
  return classification("unknown", title, phase, severity, path, undefined);
}

export function with_phase(
  category: TraceCategory, title: string, phase: PhaseAndSeverity, eventType: string | undefined,
  summary: string | undefined,
): TraceClassification {
  return classification(category, title, phase.phase, phase.severity, eventType, summary);
}

export const PHASES = {
  failed: FAILED_PHASE, completed: COMPLETED_PHASE, started: STARTED_PHASE, progress: PROGRESS_PHASE, none: NO_PHASE,
  running: { phase: "Running", severity: "neutral" } as PhaseAndSeverity,
  stopped: { phase: "Stopped", severity: "neutral" } as PhaseAndSeverity,
  ended: { phase: "Ended", severity: "neutral" } as PhaseAndSeverity,
} as const;
