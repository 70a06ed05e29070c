// What the page knows of one kind of agent tool, as the native side keeps one
// record per adapter: generic code looks the record up by the runtime's
// `adapter` and never compares adapter names itself. A tool's folder here
// holds its record (index.ts) with how its output records read (output.ts),
// classify in the trace (classify.ts) and group into calls, replies and
// reasoning (group.ts), in the vocabulary of output/.

import type { Folder } from "../../output/folder";
import type { Slots } from "../../output/group_core";
import type { WorkingState } from "../../output/output_state";
import { unclassified } from "../../output/classify_shared";
import type { TraceStreamState } from "../../output/stream_state";
import type { TraceClassification } from "../../output/trace_types";
import type { JsonObject, JsonValue, ReasoningEffort, RuntimePermissions } from "../../state";
import { RUNTIME_TEXTS } from "../messages";
import { bounded_text_list } from "../permission_lists";
import type { BothTexts } from "../../text/both_texts";

// Token counts of one model report; a counter the tool leaves out is absent.
export interface TokenUsage {
  readonly input?: number;
  readonly cachedInput?: number;
  readonly output?: number;
  readonly reasoningOutput?: number;
  readonly total?: number;
}

// What an output record of the tool says of the model that answers: the
// model and provider it confirmed, its reasoning setting, the turn, and the
// tokens used by that report (`latest`) and by the whole conversation.
export interface ModelReport {
  readonly model?: string;
  readonly provider?: string;
  readonly reasoning?: string;
  readonly turnId?: string;
  readonly latest?: TokenUsage;
  readonly total?: TokenUsage;
  readonly contextWindow?: number;
}

export interface AgentRecord {
  // How the settings page names the adapter.
  readonly label: string;
  // One process per turn, told its prompt only through a "{prompt}" argument:
  // no session to continue, no live connection, no structured output.
  readonly one_process_per_turn: boolean;
  // The session identifier an output record of the tool reports, if any.
  session_of(record: JsonObject): unknown;
  // The files a tool call's output record names beside its input and output,
  // for a tool that reports them on their own; null for one that never does.
  readonly call_locations: ((record: JsonObject) => unknown) | null;
  // The first launch argument that would set the permissions the page decides.
  permission_override(args: readonly string[]): string | undefined;
  // The first launch argument that sets the model, a profile or the reasoning level.
  reasoning_override(args: readonly string[]): string | undefined;
  // The refusal of launch arguments the tool may not carry at all.
  check_arguments(args: readonly string[]): BothTexts | undefined;
  // The profile the settings page shows while the runtime has none of its own;
  // `overridden` when its launch arguments already decide permissions.
  default_permissions(overridden: boolean): RuntimePermissions;
  // The levels offered for a model; `listed` are those the model entry records.
  offered_efforts(model_id: string, listed: readonly ReasoningEffort[] | undefined): readonly ReasoningEffort[];
  // Whether a model's shared effort list applies even when it names other runtimes too.
  readonly reads_shared_efforts: boolean;
  // The refusal of a level the runtime does not offer.
  readonly effort_refusal: BothTexts;
  // Whether a member needs a model chosen (the tool has no default of its own).
  readonly needs_model: boolean;
  // Whether the "ultra" level carries a note on its cost.
  readonly notes_ultra_effort: boolean;
  // Whether a final result that only repeats the replies is dropped.
  readonly result_repeats_replies: boolean;
  // Whether the goal assistant's turns stream through the tool's app server.
  readonly assistant_streams: boolean;
  // Whether its replies are printed lines rather than Markdown: each line end
  // stays a line when they are shown.
  readonly prints_lines: boolean;
  // The whole reply of a turn, when an output record of the tool reports it;
  // the conversation's last reply otherwise.
  final_reply(record: JsonObject): string | undefined;
  // What the record reports of the model, if anything.
  model_report(record: JsonObject): ModelReport | undefined;
  // Which effort lists a model found on the machine brings into its entry:
  // under this runtime's id, as the entry's shared list, and as the shared
  // list of an entry the scan creates.
  readonly discovered_efforts: { readonly by_runtime: boolean; readonly shared: boolean; readonly shared_when_new: boolean };
  // Any command-line tool: how it is launched is the person's to set (its
  // "{prompt}" argument), so a scan never turns it on by itself.
  readonly launch_set_by_user: boolean;
  // The refusal of the tool's stored permission profile, which must hold
  // only values the native side accepts and which the runtime's launch
  // arguments must not undo.
  check_permission_profile(profile: Readonly<Record<string, unknown>>, args: readonly string[]): BothTexts | undefined;
  // The launch arguments and permissions a goal assistant's read-only copy
  // of the runtime takes in place of the person's; null for a tool that
  // cannot be held to reading.
  // What the tool's permission profile amounts to, as the agent pages sum it
  // up; undefined where the runtime's own settings decide.
  permission_summary(permissions: RuntimePermissions): BothTexts | undefined;
  readonly assistant_restriction: { readonly args: readonly string[]; readonly permissions?: RuntimePermissions } | null;
  // Reads one whole JSON record of the tool's standard output into the
  // member's working output state; null for a tool whose output is shown as
  // it came.
  readonly read_output: ((state: WorkingState, record: JsonObject, createdAt: string) => void) | null;
  // What a JSON record on the tool's standard output is in the trace.
  classify(record: JsonObject, stream: TraceStreamState): TraceClassification;
  // The grouping of the tool's records into the inspector's items, over the
  // walk's slots; null where each record stays an entry of its own.
  readonly trace_folder: ((slots: Slots) => Folder) | null;
  // What to change in the runtime's settings when the tool refused to run
  // for a reason of its own (`failure`: the member's failure text with the
  // last lines of its standard error); undefined when there is nothing to say.
  failure_advice(failure: string): BothTexts | undefined;
  // Why the tool asks for an approval, in its own words, from the request's
  // raw input; undefined when the request gives no reason.
  approval_reason(raw_input: JsonValue | undefined): string | undefined;
  // The texts the native adapter writes into its approval requests, in
  // English: the options it builds (by option id) and the title it gives a
  // request the tool left untitled. A card shows them in the interface's
  // language; what the tool itself wrote passes through as it came.
  readonly approval_texts: ApprovalTexts;
}

export interface ApprovalTexts {
  readonly options: Readonly<Record<string, BothTexts>>;
  readonly untitled?: BothTexts;
}

// The answers of a tool that has none of these particulars.
export const PLAIN_RECORD = {
  one_process_per_turn: false,
  session_of: () => undefined,
  call_locations: null,
  check_arguments: () => undefined,
  default_permissions: () => ({}),
  offered_efforts: () => [],
  reads_shared_efforts: false,
  needs_model: false,
  notes_ultra_effort: false,
  result_repeats_replies: false,
  assistant_streams: false,
  prints_lines: false,
  final_reply: () => undefined,
  model_report: () => undefined,
  discovered_efforts: { by_runtime: false, shared: false, shared_when_new: true },
  launch_set_by_user: false,
  check_permission_profile: (profile) => (bounded_text_list(profile.args) ? undefined : RUNTIME_TEXTS.generic_args),
  permission_summary: () => undefined,
  assistant_restriction: null,
  read_output: null,
  classify: (record) => unclassified(record),
  trace_folder: null,
  failure_advice: () => undefined,
  approval_reason: () => undefined,
  approval_texts: { options: {} },
} satisfies Partial<AgentRecord>;

// "--" ends the options: whatever follows is out of the page's sight.
export function first_separator(args: readonly string[]): string | undefined {
  return args.find((arg) => arg === "--");
}

// A count the tool reported, or nothing.
export function token_count(value: unknown): number | undefined {
  return typeof value === "number" && Number.isFinite(value) && value >= 0 ? value : undefined;
}

export function report_text(value: unknown): string | undefined {
  return typeof value === "string" && value !== "" ? value : undefined;
}

// The report without the fields it does not have.
export function model_report(fields: { [K in keyof ModelReport]: ModelReport[K] | undefined }): ModelReport | undefined {
  const kept = Object.fromEntries(Object.entries(fields).filter(([, value]) => value !== undefined));
  return Object.keys(kept).length === 0 ? undefined : kept;
}

export function token_usage(fields: { [K in keyof TokenUsage]: unknown }): TokenUsage | undefined {
  const kept = Object.fromEntries(Object.entries(fields).flatMap(([key, value]) => {
    const count = token_count(value);
    return count === undefined ? [] : [[key, count]];
  }));
  return Object.keys(kept).length === 0 ? undefined : kept;
}
