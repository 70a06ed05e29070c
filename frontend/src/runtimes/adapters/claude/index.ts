// Claude Code: its permission and model flags, its effort levels per model,
// the session its init and result records report.

import { argument_name, is_glued } from "../../argument_reading";
import { APPROVAL_TEXTS as A, fill, join_texts, RUNTIME_TEXTS, SUMMARY_COLON, SUMMARY_TEXTS as S } from "../../messages";
import { is_absolute_path_list, is_tool_rule_list } from "../../permission_lists";
import { is_json_object, type JsonObject, type ReasoningEffort } from "../../../state";
import type { BothTexts } from "../../../text/both_texts";
import { model_report, PLAIN_RECORD, report_text, token_count, token_usage, type AgentRecord, type ModelReport } from "../record";
import { classify_claude } from "./classify";
import { ClaudeFolder } from "./group";
import { parse_claude_record } from "./output";

export const CLAUDE_OVERRIDES: ReadonlySet<string> = new Set([
  "--permission-mode", "--permission-prompts", "--permission-prompt-tool", "--dangerously-skip-permissions",
  "--allow-dangerously-skip-permissions", "--allowedTools", "--allowed-tools", "--disallowedTools", "--disallowed-tools",
  "--add-dir", "--tools", "--settings", "--setting-sources", "--restricted", "--bare", "--safe-mode", "--",
]);

export const CLAUDE_REASONING: ReadonlySet<string> = new Set(["--effort", "--settings", "--setting-sources", "--model", "-m", "--fallback-model"]);

export function claude_permission_override(args: readonly string[]): string | undefined {
  return args.map(argument_name).find((name) => CLAUDE_OVERRIDES.has(name));
}

function claude_reasoning_override(args: readonly string[]): string | undefined {
  for (const arg of args) {
    if (arg === "--") return arg;
    const name = argument_name(arg);
    if (CLAUDE_REASONING.has(name) || is_glued(arg, ["-m"])) return name;
  }
  return undefined;
}

const CLAUDE_WITHOUT_XHIGH = /(?:opus|sonnet)-4[-.]6(?:$|[-:])/;

function claude_model_efforts(model_id: string): readonly ReasoningEffort[] {
  const all: readonly ReasoningEffort[] = ["low", "medium", "high", "xhigh", "max"];
  return CLAUDE_WITHOUT_XHIGH.test(model_id) ? all.filter((effort) => effort !== "xhigh") : all;
}

// The model its init record names; the tokens and context window of a result.
function claude_model_report(record: JsonObject): ModelReport | undefined {
  if (record.type === "system" && record.subtype === "init") return model_report({ model: report_text(record.model) });
  if (record.type !== "result") return undefined;
  const usage = is_json_object(record.usage) ? record.usage : {};
  const input = token_count(usage.input_tokens);
  const output = token_count(usage.output_tokens);
  const latest = token_usage({
    input, cachedInput: usage.cache_read_input_tokens, output,
    total: input !== undefined && output !== undefined ? input + output : undefined,
  });
  const models = is_json_object(record.modelUsage) ? Object.values(record.modelUsage) : [];
  const window = models.map((each) => (is_json_object(each) ? token_count(each.contextWindow) : undefined)).find((each) => each !== undefined);
  return model_report({ latest, contextWindow: window });
}

const CLAUDE_MODES: readonly unknown[] = ["inherit", "manual", "acceptEdits", "plan", "dontAsk", "bypassPermissions"];

const is_empty_list = (value: unknown) => Array.isArray(value) && value.length === 0;

function claude_profile(profile: Readonly<Record<string, unknown>>, args: readonly string[]): BothTexts | undefined {
  const { mode, additionalDirectories, allowedTools, disallowedTools } = profile;
  if (!CLAUDE_MODES.includes(mode)) return RUNTIME_TEXTS.claude_mode;
  if (!is_absolute_path_list(additionalDirectories)) return RUNTIME_TEXTS.directories;
  if (!is_tool_rule_list(allowedTools) || !is_tool_rule_list(disallowedTools)) return RUNTIME_TEXTS.tool_rules;
  const all_default = mode === "inherit" && [additionalDirectories, allowedTools, disallowedTools].every(is_empty_list);
  const override = all_default ? undefined : claude_permission_override(args);
  return override === undefined ? undefined : fill(RUNTIME_TEXTS.override, override);
}

export const CLAUDE: AgentRecord = {
  ...PLAIN_RECORD,
  label: "Claude Code",
  session_of(record) {
    const top_level = record.parent_tool_use_id === undefined || record.parent_tool_use_id === null;
    const reports = (record.type === "system" && record.subtype === "init") || record.type === "result";
    return reports && top_level ? record.session_id : undefined;
  },
  permission_override: claude_permission_override,
  reasoning_override: claude_reasoning_override,
  default_permissions: (overridden) => ({
    claude: { mode: overridden ? "inherit" : "bypassPermissions", additionalDirectories: [], allowedTools: [], disallowedTools: [] },
  }),
  offered_efforts: (model_id) => claude_model_efforts(model_id),
  effort_refusal: RUNTIME_TEXTS.effort_unsupported,
  result_repeats_replies: true,
  // The result line carries the turn's reply (an empty one when it has no text).
  final_reply: (record) => (record.type === "result" ? (typeof record.result === "string" ? record.result : "") : undefined),
  model_report: claude_model_report,
  read_output: parse_claude_record,
  classify: classify_claude,
  trace_folder: (slots) => new ClaudeFolder(slots),
  check_permission_profile: claude_profile,
  // Claude Code refuses to skip its approvals for root (its own text names
  // the flag the bypass mode becomes).
  failure_advice: (failure) =>
    failure.includes("cannot be used with root/sudo privileges") ? RUNTIME_TEXTS.claude_bypass_as_root : undefined,
  approval_texts: { options: { allow_once: A.allow_once, reject_once: A.deny } },
  permission_summary: ({ claude }) => claude === undefined ? S.claude_inherits : join_texts([
    S.permission_mode, SUMMARY_COLON, claude.mode, " · ", S.additional_directories, " ",
    String(claude.additionalDirectories.length), " · ", S.allow_deny_rules, " ",
    String(claude.allowedTools.length), " / ", String(claude.disallowedTools.length),
  ]),
  // Plan mode, and no tool that writes or runs commands.
  assistant_restriction: {
    args: [],
    permissions: {
      claude: {
        mode: "plan",
        additionalDirectories: [],
        allowedTools: [],
        disallowedTools: ["Write", "Edit", "MultiEdit", "NotebookEdit", "Bash"],
      },
    },
  },
};
