// Trace entries (whole, classified output lines and lifecycle records) and the
// items the inspector groups them into.

import type { JsonValue, RuntimeEvent } from "../state";

export type TraceCategory =
  | "runtime" | "session" | "turn" | "message" | "reasoning" | "web-search" | "command" | "file-change"
  | "tool" | "result" | "diagnostic" | "output" | "unknown";

export type TraceSeverity = "neutral" | "success" | "error";

// What `classify_output_record` says about one line.
export interface TraceClassification {
  readonly category: TraceCategory;
  readonly title: string;
  readonly phase?: string;
  readonly severity: TraceSeverity;
  readonly eventType?: string;
  readonly summary?: string;
}

export interface TraceEntry extends RuntimeEvent, TraceClassification {
  // Every event whose text went into the entry, each once, in order.
  readonly sourceIds: readonly string[];
}

export type StreamStatus = "running" | "received" | "completed" | "stopped" | "incomplete";
export type CallStatus = "running" | "completed" | "failed" | "stopped" | "incomplete";

export interface TraceStream {
  readonly text: string;
  readonly status: StreamStatus;
  readonly records: readonly TraceEntry[];
}

export interface TraceReasoning extends TraceStream {
  readonly estimatedTokens?: number;
}

export interface TraceCall {
  readonly id: string;
  readonly status: CallStatus;
  readonly records: readonly TraceEntry[];
  readonly startedAt?: string;
  readonly endedAt?: string;
  readonly input?: JsonValue;
  readonly output?: JsonValue;
  readonly inputNote?: string;
  readonly outputNote?: string;
}

export interface ReplyItem extends TraceEntry {
  readonly message: TraceStream;
}

export interface ReasoningItem extends TraceEntry {
  readonly reasoning: TraceReasoning;
}

export interface CallItem extends TraceEntry {
  readonly call: TraceCall;
}

export type TraceItem = TraceEntry | ReplyItem | ReasoningItem | CallItem;

export function is_reply_item(item: TraceItem): item is ReplyItem {
  return "message" in item;
}

export function is_reasoning_item(item: TraceItem): item is ReasoningItem {
  return "reasoning" in item;
}

export function is_call_item(item: TraceItem): item is CallItem {
  return "call" in item;
}
