// Whether a runtime may run, and whether its permission profile is one the
// native side will accept and that its own launch arguments do not undo.

import type { RuntimeConfig, RuntimePermissions } from "../state";
import { agent_record, takes_prompt } from "./adapters";
import { claude_permission_override } from "./adapters/claude";
import { codex_permission_override } from "./adapters/codex";
import { has_permission_override } from "./arguments";
import { fill, RUNTIME_TEXTS } from "./messages";
import { is_plain_object, own_entry } from "./own";
import type { BothTexts } from "../text/both_texts";

export function is_runtime_usable(runtime: RuntimeConfig): boolean {
  if (runtime.enabled !== true || typeof runtime.executable !== "string" || runtime.executable.trim() === "") return false;
  return takes_prompt(runtime);
}

const MAX_ITEMS = 128;
const MAX_BYTES = 4096;
const encoder = new TextEncoder();

// At most 128 texts of at most 4096 bytes in UTF-8 each, none with a NUL.
export function bounded_text_list(value: unknown): value is readonly string[] {
  if (!Array.isArray(value) || value.length > MAX_ITEMS) return false;
  return (value as unknown[]).every((item) =>
    typeof item === "string" && !item.includes("\0")
    // Three bytes per unit at most: only long texts need counting.
    && (item.length * 3 <= MAX_BYTES || encoder.encode(item).length <= MAX_BYTES));
}

export function is_absolute_path_list(value: unknown): value is readonly string[] {
  return bounded_text_list(value) && value.every((path) => path.startsWith("/") && path === path.trim());
}

const CODEX_SANDBOXES: readonly unknown[] = ["inherit", "read-only", "workspace-write", "danger-full-access"];
const CODEX_NETWORKS: readonly unknown[] = ["inherit", "deny", "allow"];
const CLAUDE_MODES: readonly unknown[] = ["inherit", "manual", "acceptEdits", "plan", "dontAsk", "bypassPermissions"];
const KIMI_MODES: readonly unknown[] = ["auto", "manual"];

const is_empty_list = (value: unknown) => Array.isArray(value) && value.length === 0;

function codex_profile(profile: Record<string, unknown>, args: readonly string[]): BothTexts | undefined {
  const { sandbox, network, additionalDirectories: directories } = profile;
  if (!CODEX_SANDBOXES.includes(sandbox)) return RUNTIME_TEXTS.codex_sandbox;
  if (!CODEX_NETWORKS.includes(network)) return RUNTIME_TEXTS.codex_network;
  if (!is_absolute_path_list(directories)) return RUNTIME_TEXTS.directories;
  if (sandbox !== "workspace-write" && (network !== "inherit" || directories.length > 0)) return RUNTIME_TEXTS.workspace_write_only;
  const all_default = sandbox === "inherit" && network === "inherit" && directories.length === 0;
  const override = all_default ? undefined : codex_permission_override(args);
  return override === undefined ? undefined : fill(RUNTIME_TEXTS.override, override);
}

function is_tool_rule_list(value: unknown): boolean {
  return bounded_text_list(value) && value.every((rule) => rule.trim() !== "" && !rule.startsWith("-") && !/[\r\n]/.test(rule));
}

function claude_profile(profile: Record<string, unknown>, args: readonly string[]): BothTexts | undefined {
  const { mode, additionalDirectories, allowedTools, disallowedTools } = profile;
  if (!CLAUDE_MODES.includes(mode)) return RUNTIME_TEXTS.claude_mode;
  if (!is_absolute_path_list(additionalDirectories)) return RUNTIME_TEXTS.directories;
  if (!is_tool_rule_list(allowedTools) || !is_tool_rule_list(disallowedTools)) return RUNTIME_TEXTS.tool_rules;
  const all_default = mode === "inherit" && [additionalDirectories, allowedTools, disallowedTools].every(is_empty_list);
  const override = all_default ? undefined : claude_permission_override(args);
  return override === undefined ? undefined : fill(RUNTIME_TEXTS.override, override);
}

export function validate_runtime_permissions(runtime: RuntimeConfig): BothTexts | undefined {
  const args = runtime.args ?? [];
  const refused = agent_record(runtime.adapter).check_arguments(args);
  if (refused !== undefined) return refused;
  const permissions: unknown = runtime.permissions;
  if (permissions === undefined) return undefined;
  if (!is_plain_object(permissions)) return RUNTIME_TEXTS.permissions_invalid;
  const profile = own_entry(permissions, runtime.adapter);
  if (profile === undefined) return undefined;
  if (!is_plain_object(profile)) return RUNTIME_TEXTS.permissions_invalid;
  switch (runtime.adapter) {
    case "codex":
      return codex_profile(profile, args);
    case "claude":
      return claude_profile(profile, args);
    case "kimi":
      return KIMI_MODES.includes(profile.mode) ? undefined : RUNTIME_TEXTS.kimi_mode;
    default:
      return bounded_text_list(profile.args) ? undefined : RUNTIME_TEXTS.generic_args;
  }
}

// The profile the settings page shows while a runtime has none of its own
// (and writes once a field is changed): full access, or the tool's own
// settings when its launch arguments already decide permissions.
export function default_permission_profile(runtime: RuntimeConfig): RuntimePermissions {
  return agent_record(runtime.adapter).default_permissions(has_permission_override(runtime));
}
