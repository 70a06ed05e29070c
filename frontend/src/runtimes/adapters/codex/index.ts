// Codex: its permission and model flags and configuration keys, its effort
// levels per model, the thread its first record reports; the goal
// assistant's turns stream through its app server.

import { argument_name, config_key, is_glued, key_among, PERMISSION_SETTING, REASONING_SETTING } from "../../argument_reading";
import { APPROVAL_TEXTS as A, fill, join_texts, RUNTIME_TEXTS, SUMMARY_COLON, SUMMARY_TEXTS as S } from "../../messages";
import { is_absolute_path_list } from "../../permission_lists";
import { is_json_object, REASONING_EFFORTS, type JsonObject, type ReasoningEffort } from "../../../state";
import type { BothTexts } from "../../../text/both_texts";
import { model_report, PLAIN_RECORD, report_text, token_count, token_usage, type AgentRecord, type ModelReport, type TokenUsage } from "../record";
import { classify_codex } from "./classify";
import { CodexFolder } from "./group";
import { parse_codex_record } from "./output";

const CODEX_OVERRIDES = new Set([
  "--sandbox", "-s", "--add-dir", "--approve-for-me", "--not-so-yolo", "--full-auto", "--yolo", "--ask-for-approval", "-a",
  "--profile", "-p", "--cd", "-C", "--ignore-user-config", "--ignore-rules", "--enable", "--disable", "--",
]);

export const CODEX_PERMISSION_KEYS: readonly string[] = [
  "sandbox", "sandbox_mode", "sandbox_permissions", "sandbox_workspace_write", "sandbox_read_only", "approval_policy",
  "approvals_reviewer", "permissions", "permission_profile", "features", "profiles", "profile", "projects",
  "default_permissions", "forced_auto_mode", "cwd", "experimental_use_profile", "use_legacy_landlock",
];

export const CODEX_REASONING_KEYS: readonly string[] = ["model_reasoning_effort", "model", "profile", "profiles", "experimental_use_profile"];
const CODEX_REASONING = new Set(["--profile", "-p", "--model", "-m"]);

export function codex_permission_override(args: readonly string[]): string | undefined {
  for (let index = 0; index < args.length; index += 1) {
    const arg = args[index];
    const name = argument_name(arg);
    if (CODEX_OVERRIDES.has(name) || name.startsWith("--dangerously-") || is_glued(arg, ["-s", "-a", "-p", "-C"])) return name;
    const config = config_key(args, index);
    if (config === undefined) continue;
    if (key_among(config.key, CODEX_PERMISSION_KEYS)) return PERMISSION_SETTING;
    index += config.span - 1;
  }
  return undefined;
}

function codex_reasoning_override(args: readonly string[]): string | undefined {
  for (let index = 0; index < args.length; index += 1) {
    const arg = args[index];
    if (arg === "--") return arg;
    const name = argument_name(arg);
    if (CODEX_REASONING.has(name) || is_glued(arg, ["-p", "-m"])) return name;
    const config = config_key(args, index);
    if (config === undefined) continue;
    if (key_among(config.key, CODEX_REASONING_KEYS)) return REASONING_SETTING;
    index += config.span - 1;
  }
  return undefined;
}

const ALL_BUT_INHERIT: readonly ReasoningEffort[] = REASONING_EFFORTS.filter((effort) => effort !== "inherit");

const CODEX_TABLE = new Map<string, readonly ReasoningEffort[]>([
  ["gpt-6-astra", ["low", "medium", "high", "xhigh", "max", "ultra"]],
  ["gpt-5.6-sol", ["low", "medium", "high", "xhigh", "max", "ultra"]],
  ["gpt-5.6-terra", ["low", "medium", "high", "xhigh", "max", "ultra"]],
  ["gpt-5.6-luna", ["low", "medium", "high", "xhigh", "max"]],
  ["gpt-5.5", ["low", "medium", "high", "xhigh"]],
]);

// The levels of a known Codex model; nothing for others.
export function codex_model_efforts(model_id: string): readonly ReasoningEffort[] | undefined {
  return CODEX_TABLE.get(model_id);
}

function codex_usage(value: unknown): TokenUsage | undefined {
  if (!is_json_object(value)) return undefined;
  return token_usage({
    input: value.inputTokens, cachedInput: value.cachedInputTokens, output: value.outputTokens,
    reasoningOutput: value.reasoningOutputTokens, total: value.totalTokens,
  });
}

// The thread's confirmed model, the turn it starts, and its token usage.
function codex_model_report(record: JsonObject): ModelReport | undefined {
  if (record.type === "codex.app_server.thread_ready") {
    return model_report({
      model: report_text(record.model), provider: report_text(record.modelProvider), reasoning: report_text(record.reasoningEffort),
    });
  }
  const params = is_json_object(record.params) ? record.params : undefined;
  if (record.method === "turn/started" && params !== undefined && is_json_object(params.turn)) {
    return model_report({ turnId: report_text(params.turn.id) });
  }
  if (record.method !== "thread/tokenUsage/updated" || params === undefined || !is_json_object(params.tokenUsage)) return undefined;
  const usage = params.tokenUsage;
  return model_report({
    turnId: report_text(params.turnId), latest: codex_usage(usage.last), total: codex_usage(usage.total),
    contextWindow: token_count(usage.modelContextWindow),
  });
}

const CODEX_SANDBOXES: readonly unknown[] = ["inherit", "read-only", "workspace-write", "danger-full-access"];
const CODEX_NETWORKS: readonly unknown[] = ["inherit", "deny", "allow"];

function codex_profile(profile: Readonly<Record<string, unknown>>, args: readonly string[]): BothTexts | undefined {
  const { sandbox, network, additionalDirectories: directories } = profile;
  if (!CODEX_SANDBOXES.includes(sandbox)) return RUNTIME_TEXTS.codex_sandbox;
  if (!CODEX_NETWORKS.includes(network)) return RUNTIME_TEXTS.codex_network;
  if (!is_absolute_path_list(directories)) return RUNTIME_TEXTS.directories;
  if (sandbox !== "workspace-write" && (network !== "inherit" || directories.length > 0)) return RUNTIME_TEXTS.workspace_write_only;
  const all_default = sandbox === "inherit" && network === "inherit" && directories.length === 0;
  const override = all_default ? undefined : codex_permission_override(args);
  return override === undefined ? undefined : fill(RUNTIME_TEXTS.override, override);
}

export const CODEX: AgentRecord = {
  ...PLAIN_RECORD,
  label: "Codex",
  session_of: (record) => (record.type === "thread.started" ? record.thread_id : undefined),
  permission_override: codex_permission_override,
  reasoning_override: codex_reasoning_override,
  default_permissions: (overridden) => ({
    codex: { sandbox: overridden ? "inherit" : "danger-full-access", network: "inherit", additionalDirectories: [] },
  }),
  offered_efforts: (model_id, listed) => listed ?? codex_model_efforts(model_id) ?? ALL_BUT_INHERIT,
  reads_shared_efforts: true,
  effort_refusal: RUNTIME_TEXTS.effort_unsupported,
  notes_ultra_effort: true,
  assistant_streams: true,
  model_report: codex_model_report,
  discovered_efforts: { by_runtime: true, shared: true, shared_when_new: true },
  read_output: parse_codex_record,
  classify: (record) => classify_codex(record),
  trace_folder: (slots) => new CodexFolder(slots),
  check_permission_profile: codex_profile,
  // The app server's approval requests say why in `reason` (commands and
  // file changes) or `justification`.
  approval_reason: (raw_input) => {
    if (!is_json_object(raw_input)) return undefined;
    const reason = [raw_input.reason, raw_input.justification].find((text) => typeof text === "string" && text.trim() !== "");
    return typeof reason === "string" ? reason.trim() : undefined;
  },
  approval_texts: { options: { accept: A.allow_this_time, decline: A.deny }, untitled: A.codex_untitled },
  permission_summary: ({ codex }) => codex === undefined ? S.codex_inherits : join_texts([
    S.file_access, SUMMARY_COLON, codex.sandbox, " · ", S.network, SUMMARY_COLON, codex.network, " · ",
    S.additional_directories, " ", String(codex.additionalDirectories.length),
  ]),
  assistant_restriction: { args: [], permissions: { codex: { sandbox: "read-only", network: "inherit", additionalDirectories: [] } } },
};
