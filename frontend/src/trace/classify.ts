// Classifying one whole output line: what it is, a title and phase for it, and
// a short summary.

import { is_json_object, type JsonValue, type RuntimeAdapter } from "../state";
import { agent_record } from "../runtimes/adapters";
import { text_field } from "../output/record_fields";
import { classification, counts_as_failed, runtime_error } from "../output/classify_shared";
import { parse_complete } from "../output/json_text";
import type { TraceStreamState } from "../output/stream_state";
import type { TraceClassification } from "../output/trace_types";

export type OutputKind = "stdout" | "stderr";

export function plain_output(kind: OutputKind, title?: string): TraceClassification {
  return kind === "stderr"
    ? classification("diagnostic", "Diagnostic output", undefined, "neutral", undefined, undefined)
    : classification("output", title ?? "Standard output", undefined, "neutral", undefined, undefined);
}

// The classification of a parsed line.
export function classify_value(
  value: JsonValue, kind: OutputKind, adapter: RuntimeAdapter | undefined, state: TraceStreamState,
): TraceClassification {
  if (!is_json_object(value)) return plain_output(kind, "Structured output");
  if (kind === "stderr") {
    const type = text_field(value, "type");
    const level = text_field(value, "level");
    if (type === "error" || level === "error" || level === "fatal" || counts_as_failed(value)) {
      return runtime_error(value, type || level || undefined);
    }
    return classification("diagnostic", "Diagnostic output", undefined, "neutral", type || undefined, undefined);
  }
  return agent_record(adapter).classify(value, state);
}

// The classification of a line's text, or nothing when it is not one whole
// JSON value.
export function classify_output_record(
  text: string, kind: OutputKind, adapter: RuntimeAdapter | undefined, state: TraceStreamState,
): TraceClassification | undefined {
  const parsed = parse_complete(text);
  return parsed.ok ? classify_value(parsed.value, kind, adapter, state) : undefined;
}
