// The page's parse of one run member's output. A state is built privately,
// event by event, and once cached it is never changed again: copies share the
// output, block and activity records, and the parsers replace a record instead
// of changing it, so a copy costs one array and one map.

import type { ChatMessageKind } from "../state";
import {
  compact_text, INITIAL_ACTIVITY, SUMMARY_LABELS,
  type ActivityLabel, type ActivityPhase, type RunActivity, type SummaryLabel,
} from "./activity";

export interface MemberOutput {
  readonly key: string;
  readonly text: string;
  // The time of the event whose line created the output; never changed.
  readonly createdAt: string;
  readonly streaming: boolean;
  readonly kind: ChatMessageKind;
}

export interface ContentBlock {
  readonly type: string;
  readonly text: string;
}

export interface MemberOutputState {
  readonly outputs: readonly MemberOutput[];
  readonly genericText: string;
  readonly genericAt?: string;
  // An unfinished JSON line, kept as the pieces it arrived in so that a long
  // line is joined once, when it can be complete, and never per event.
  readonly pendingPieces: readonly string[];
  readonly pendingLength: number;
  readonly pendingAt?: string;
  readonly claudeBlocks: ReadonlyMap<number, ContentBlock>;
  readonly claudeSequence: number;
  readonly activeClaudeKey?: string;
  readonly codexTurnId?: string;
  readonly sessionId?: string;
  readonly activity: RunActivity;
}

// The state while it is being fed; only ever a private copy.
export type WorkingState = { -readonly [K in keyof MemberOutputState]: MemberOutputState[K] } & {
  outputs: MemberOutput[];
  pendingPieces: string[];
  claudeBlocks: Map<number, ContentBlock>;
};

export function new_output_state(): WorkingState {
  return {
    outputs: [],
    genericText: "",
    pendingPieces: [],
    pendingLength: 0,
    claudeBlocks: new Map(),
    claudeSequence: 0,
    activity: INITIAL_ACTIVITY,
  };
}

export function copy_output_state(state: MemberOutputState): WorkingState {
  return {
    ...state,
    outputs: state.outputs.slice(),
    pendingPieces: state.pendingPieces.slice(),
    claudeBlocks: new Map(state.claudeBlocks),
  };
}

export function pending_text(state: MemberOutputState): string {
  return state.pendingPieces.join("");
}

export function normalize_text(text: string): string {
  return text.replace(/\r\n/g, "\n").trim();
}

export function find_output(state: MemberOutputState, key: string): MemberOutput | undefined {
  for (let index = state.outputs.length - 1; index >= 0; index -= 1) {
    if (state.outputs[index].key === key) return state.outputs[index];
  }
  return undefined;
}

export function upsert_output(
  state: WorkingState, key: string, text: string, createdAt: string, streaming: boolean,
  kind: ChatMessageKind = "message",
): void {
  if (text.trim() === "") return;
  for (let index = state.outputs.length - 1; index >= 0; index -= 1) {
    const output = state.outputs[index];
    if (output.key !== key) continue;
    if (output.text !== text || output.streaming !== streaming) state.outputs[index] = { ...output, text, streaming };
    return;
  }
  state.outputs.push({ key, text, createdAt, streaming, kind });
}

export function remove_outputs(state: WorkingState, keep: (output: MemberOutput) => boolean): void {
  if (state.outputs.every(keep)) return;
  state.outputs = state.outputs.filter(keep);
}

export function stop_streaming(state: WorkingState, which: (output: MemberOutput) => boolean = () => true): void {
  for (let index = 0; index < state.outputs.length; index += 1) {
    const output = state.outputs[index];
    if (output.streaming && which(output)) state.outputs[index] = { ...output, streaming: false };
  }
}

export function end_streaming(state: WorkingState): void {
  stop_streaming(state);
}

// Phase and label replaced, summaries set to their compact forms, the time of
// the last event kept. A summary that is a label of its own is given as such.
export function set_activity(
  state: WorkingState, phase: ActivityPhase, label: ActivityLabel, summary?: string | { label: SummaryLabel },
): void {
  const next: { -readonly [K in keyof RunActivity]: RunActivity[K] } = { phase, label };
  if (state.activity.lastEventAt !== undefined) next.lastEventAt = state.activity.lastEventAt;
  if (typeof summary === "string") next.summary = compact_text(summary);
  else if (summary !== undefined) {
    next.summary = SUMMARY_LABELS[summary.label];
    next.summaryEn = summary.label;
  }
  state.activity = next;
}

export function set_last_event_at(state: WorkingState, timestamp: string): void {
  if (state.activity.lastEventAt !== timestamp) state.activity = { ...state.activity, lastEventAt: timestamp };
}
