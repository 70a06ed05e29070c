// The page's parse of one run member's output. A state is built privately,
// event by event, and once cached it is never changed again: copies share the
// output, block and activity records, and the parsers replace a record instead
// of changing it, so a copy costs one array (and the blocks' map once a
// streamed message's block is set in it).

import { memo_by_identity, type ChatMessageKind } from "../state";
import type { BothTexts } from "../text/both_texts";
import { cut_utf16 } from "../text/cut";
import { GrownText, same_text_copy } from "../text/grown_text";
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
  // Whether the text holds more than white space, kept as it grows: see
  // `append_output_text`.
  readonly shown: boolean;
}

export function content_block(type: string, text: string): ContentBlock {
  return { type, text, shown: text.trim() !== "" };
}

// The block with `piece` added to its text.
export function grown_block(block: ContentBlock | undefined, type: string, piece: string): ContentBlock {
  return { type, text: (block?.text ?? "") + piece, shown: block?.shown === true || piece.trim() !== "" };
}

export interface MemberOutputState {
  readonly outputs: readonly MemberOutput[];
  // A command-line agent's output: all it printed, as it grew.
  readonly genericText: GrownText;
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
  // The text of the member's `failed` event, and the end of what it wrote to
  // standard error: together they say why it failed.
  readonly failedText?: string;
  readonly stderrTail: string;
  // Permission requests the agent waits on (id to the tool's title), and the
  // ids it reported resolved, a resolution read first included. Replaced, not
  // changed, so that copies of the state share them.
  readonly permissionWaits: ReadonlyMap<string, string>;
  readonly resolvedPermissions: ReadonlySet<string>;
}

// The state while it is being fed; only ever a private copy.
export type WorkingState = { -readonly [K in keyof MemberOutputState]: MemberOutputState[K] } & {
  outputs: MemberOutput[];
  pendingPieces: string[];
};

export function new_output_state(): WorkingState {
  return {
    outputs: [],
    genericText: GrownText.EMPTY,
    pendingPieces: [],
    pendingLength: 0,
    claudeBlocks: new Map(),
    claudeSequence: 0,
    activity: INITIAL_ACTIVITY,
    stderrTail: "",
    permissionWaits: new Map(),
    resolvedPermissions: new Set(),
  };
}

export function copy_output_state(state: MemberOutputState): WorkingState {
  const outputs = state.outputs.slice();
  share_positions(state.outputs, outputs);
  hand_over_reply_index(state.outputs, outputs);
  return {
    ...state,
    outputs,
    pendingPieces: state.pendingPieces.slice(),
  };
}

// The blocks' map each working state may change: a copy shares the map of
// the state it was made from until it sets a block, so that the many events
// of agents without streamed blocks copy no map.
const own_blocks = new WeakMap<WorkingState, Map<number, ContentBlock>>();

export function set_content_block(state: WorkingState, index: number, block: ContentBlock): void {
  let blocks = own_blocks.get(state);
  if (blocks !== state.claudeBlocks) {
    blocks = new Map(state.claudeBlocks);
    own_blocks.set(state, blocks);
    state.claudeBlocks = blocks;
  }
  blocks.set(index, block);
}

// Where each key sits in a list of outputs, so that a member with many outputs
// is not scanned whole for every record parsed into it. A copy keeps every
// position of the list it was made from and only appends to it, so the two
// share one map; a position is checked against the list asked about, and a
// mismatch (two copies that grew apart) falls back to a scan. A filtered list
// gets its own map when next asked.
const positions_by_list = new WeakMap<readonly MemberOutput[], Map<string, number>>();

function positions(outputs: readonly MemberOutput[]): Map<string, number> {
  let positions = positions_by_list.get(outputs);
  if (positions === undefined) {
    positions = new Map();
    for (let index = 0; index < outputs.length; index += 1) positions.set(outputs[index].key, index);
    positions_by_list.set(outputs, positions);
  }
  return positions;
}

function share_positions(base: readonly MemberOutput[], copy: readonly MemberOutput[]): void {
  const shared = positions_by_list.get(base);
  if (shared !== undefined) positions_by_list.set(copy, shared);
}

function output_index(outputs: readonly MemberOutput[], key: string, known = positions(outputs)): number {
  const position = known.get(key);
  if (position === undefined) return -1;
  if (outputs[position]?.key === key) return position;
  for (let index = outputs.length - 1; index >= 0; index -= 1) {
    if (outputs[index].key === key) return index;
  }
  return -1;
}

export function pending_text(state: MemberOutputState): string {
  return state.pendingPieces.join("");
}

export function normalize_text(text: string): string {
  return text.replace(/\r\n/g, "\n").trim();
}

export function visible_length(text: string): number {
  return text.replace(/\s+/g, "").length;
}

// Characters that are not white space, which `normalize_text` keeps: texts
// with different counts never normalize alike. Counted once per output record.
const output_visible_length = memo_by_identity((output: MemberOutput): number => visible_length(output.text));

// A number that two texts share when they are equal, and rarely otherwise.
function text_hash(text: string): number {
  let hash = 0x811c9dc5;
  for (let index = 0; index < text.length; index += 1) hash = Math.imul(hash ^ text.charCodeAt(index), 0x01000193);
  return hash >>> 0;
}

// Replies by a hash of their normalized text, so that a reply without an id
// is matched against the few earlier replies that may have its text instead
// of every output of a long run; a run of short replies shares only a few
// visible lengths among thousands. An index belongs to one list at a time: a
// copy takes it over from the list it was made from, every change to the list
// is made in this module, which marks the changed key, and a list without an
// index builds one when asked.
type ReplyIndex = {
  readonly keys_by_hash: Map<number, Set<string>>;
  readonly hash_of: Map<string, number>;
  readonly changed: Set<string>;
};

const reply_indices = new WeakMap<readonly MemberOutput[], ReplyIndex>();

function hand_over_reply_index(base: readonly MemberOutput[], copy: readonly MemberOutput[]): void {
  const index = reply_indices.get(base);
  if (index === undefined) return;
  reply_indices.delete(base);
  reply_indices.set(copy, index);
}

function reply_index(outputs: readonly MemberOutput[]): ReplyIndex {
  let index = reply_indices.get(outputs);
  if (index === undefined) {
    index = { keys_by_hash: new Map(), hash_of: new Map(), changed: new Set(outputs.map((output) => output.key)) };
    reply_indices.set(outputs, index);
  }
  for (const key of index.changed) {
    const old = index.hash_of.get(key);
    if (old !== undefined) index.keys_by_hash.get(old)?.delete(key);
    index.hash_of.delete(key);
    const at = output_index(outputs, key);
    if (at < 0 || outputs[at].kind !== "message") continue;
    const hash = text_hash(normalize_text(outputs[at].text));
    index.hash_of.set(key, hash);
    let keys = index.keys_by_hash.get(hash);
    if (keys === undefined) index.keys_by_hash.set(hash, (keys = new Set()));
    keys.add(key);
  }
  index.changed.clear();
  return index;
}

// The earliest reply whose text normalizes to `normalized`.
export function find_reply(outputs: readonly MemberOutput[], normalized: string): MemberOutput | undefined {
  let first = -1;
  for (const key of reply_index(outputs).keys_by_hash.get(text_hash(normalized)) ?? []) {
    const at = output_index(outputs, key);
    if (at >= 0 && (first < 0 || at < first) && normalize_text(outputs[at].text) === normalized) first = at;
  }
  return first < 0 ? undefined : outputs[first];
}

// Whether a final text only repeats one of the replies, or all of them joined
// by blank lines. A long history's replies are not normalized or joined for
// every final text: each is compared by its visible length first, and the
// join is tried only when the lengths add up.
export function repeats_replies(text: string, outputs: readonly MemberOutput[]): boolean {
  const normalized = normalize_text(text);
  const visible = visible_length(normalized);
  let total = 0;
  // Latest first: the likeliest reply to be repeated.
  for (let index = outputs.length - 1; index >= 0; index -= 1) {
    const output = outputs[index];
    if (output.kind !== "message") continue;
    const count = output_visible_length(output);
    if (count === visible && normalize_text(output.text) === normalized) return true;
    total += count;
  }
  if (total !== visible) return false;
  const replies = outputs.filter((output) => output.kind === "message").map((output) => output.text);
  return normalize_text(replies.join("\n\n")) === normalized;
}

export function find_output(state: MemberOutputState, key: string): MemberOutput | undefined {
  const index = output_index(state.outputs, key);
  return index < 0 ? undefined : state.outputs[index];
}

export function upsert_output(
  state: WorkingState, key: string, text: string, createdAt: string, streaming: boolean,
  kind: ChatMessageKind = "message",
): void {
  if (text.trim() === "") return;
  put_output(state, key, text, createdAt, streaming, kind);
}

// `upsert_output` for a text known not to be blank: a text that grows by a
// piece per event is not scanned whole for every piece.
export function put_output(
  state: WorkingState, key: string, text: string, createdAt: string, streaming: boolean,
  kind: ChatMessageKind = "message",
): void {
  const known = positions(state.outputs);
  const index = output_index(state.outputs, key, known);
  if (index >= 0) {
    const output = state.outputs[index];
    if (output.text === text && output.streaming === streaming) return;
    state.outputs[index] = { ...output, text, streaming };
    if (output.text !== text) reply_indices.get(state.outputs)?.changed.add(key);
    return;
  }
  known.set(key, state.outputs.length);
  state.outputs.push({ key, text, createdAt, streaming, kind });
  reply_indices.get(state.outputs)?.changed.add(key);
}

// `upsert_output` of the output's own text with `piece` added at its end;
// gives the text before. Such a text is blank only while no output holds it
// and the piece is blank, so it is never read whole: a text built by
// appending is copied whole when first read, and reading it for every piece
// made a long reply's each next piece cost as much as all before it.
export function append_output_text(
  state: WorkingState, key: string, piece: string, createdAt: string, streaming: boolean,
  kind: ChatMessageKind = "message",
): string {
  const existing = find_output(state, key);
  const before = existing?.text ?? "";
  if (existing !== undefined || piece.trim() !== "") put_output(state, key, before + piece, createdAt, streaming, kind);
  return before;
}

// Drops the outputs that `among` picks and `keep` does not, for outputs that
// can only be the last ones of the list: only those trailing ones are looked at.
export function remove_trailing_outputs(
  state: WorkingState, among: (output: MemberOutput) => boolean, keep: (output: MemberOutput) => boolean,
): void {
  let start = state.outputs.length;
  while (start > 0 && among(state.outputs[start - 1])) start -= 1;
  const trailing = state.outputs.slice(start);
  if (trailing.every(keep)) return;
  state.outputs = state.outputs.slice(0, start).concat(trailing.filter(keep));
}

export function stop_streaming(state: WorkingState, which: (output: MemberOutput) => boolean = () => true): void {
  for (let index = 0; index < state.outputs.length; index += 1) {
    const output = state.outputs[index];
    if (output.streaming && which(output)) state.outputs[index] = same_text_copy(output, { streaming: false });
  }
}

export function end_streaming(state: WorkingState): void {
  stop_streaming(state);
}

type ActivityRecord = { -readonly [K in keyof RunActivity]: RunActivity[K] };

// The activity record a working state made itself, while no copy or cache
// has seen it: it takes each event's time in place, so that a long history's
// fold does not make a record per event only to note its time.
const own_activity = new WeakMap<WorkingState, ActivityRecord>();

// Phase and label replaced, summaries set to their compact forms, the time of
// the last event kept. A summary that is a label of its own is given as such.
export function set_activity(
  state: WorkingState, phase: ActivityPhase, label: ActivityLabel, summary?: string | { label: SummaryLabel } | BothTexts,
): void {
  const next: ActivityRecord = { phase, label };
  if (state.activity.lastEventAt !== undefined) next.lastEventAt = state.activity.lastEventAt;
  if (typeof summary === "string") next.summary = compact_text(summary);
  else if (summary !== undefined && "label" in summary) {
    next.summary = SUMMARY_LABELS[summary.label];
    next.summaryEn = summary.label;
  } else if (summary !== undefined) {
    next.summary = compact_text(summary.zh);
    next.summaryEn = compact_text(summary.en);
  }
  state.activity = next;
  own_activity.set(state, next);
}

// Enough of standard error's end for its last few lines.
const STDERR_KEPT = 4096;

export function keep_stderr(state: WorkingState, text: string): void {
  const joined = state.stderrTail + text;
  state.stderrTail = joined.length <= STDERR_KEPT ? joined : joined.slice(joined.length - STDERR_KEPT);
}

const FAILURE_LINE_LIMIT = 500;
const FAILURE_STDERR_LINES = 3;

// Why the member failed, when it did: its failure's text, then the last
// non-blank lines of its standard error, each cut to a size a row can show.
export function failure_reason(state: MemberOutputState): string | undefined {
  if (state.failedText === undefined) return undefined;
  const stderr = state.stderrTail.split(/\r\n|\r|\n/).map((line) => line.trim()).filter((line) => line !== "");
  const lines = [state.failedText.trim(), ...stderr.slice(-FAILURE_STDERR_LINES)].filter((line) => line !== "");
  return lines.map((line) => cut_utf16(line, FAILURE_LINE_LIMIT)).join("\n");
}

export function set_last_event_at(state: WorkingState, timestamp: string): void {
  if (state.activity.lastEventAt === timestamp) return;
  const own = own_activity.get(state);
  if (own !== undefined && own === state.activity) {
    own.lastEventAt = timestamp;
    return;
  }
  const next = { ...state.activity, lastEventAt: timestamp };
  state.activity = next;
  own_activity.set(state, next);
}
