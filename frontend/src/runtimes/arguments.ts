// Launch arguments that would undo what the page decides: the permission
// profile, or the chosen model and reasoning level. The native side checks
// again; these make the page refuse first, naming the argument.

import type { RuntimeConfig } from "../state";
import { fill, RUNTIME_TEXTS } from "./messages";
import type { BothTexts } from "../text/both_texts";

// An argument's name is its text before the first "=".
export function argument_name(arg: string): string {
  const at = arg.indexOf("=");
  return at < 0 ? arg : arg.slice(0, at);
}

// A short option with its value glued on, as in -sread-only.
function is_glued(arg: string, options: readonly string[]): boolean {
  return arg.length > 2 && !arg.startsWith("--") && options.includes(arg.slice(0, 2));
}

const CODEX_OVERRIDES = new Set([
  "--sandbox", "-s", "--add-dir", "--approve-for-me", "--not-so-yolo", "--full-auto", "--yolo", "--ask-for-approval", "-a",
  "--profile", "-p", "--cd", "-C", "--ignore-user-config", "--ignore-rules", "--enable", "--disable", "--",
]);

const CODEX_PERMISSION_KEYS = [
  "sandbox", "sandbox_mode", "sandbox_permissions", "sandbox_workspace_write", "sandbox_read_only", "approval_policy",
  "approvals_reviewer", "permissions", "permission_profile", "features", "profiles", "profile", "projects",
  "default_permissions", "forced_auto_mode", "cwd", "experimental_use_profile", "use_legacy_landlock",
];

const CODEX_REASONING_KEYS = ["model_reasoning_effort", "model", "profile", "profiles", "experimental_use_profile"];

export const CLAUDE_OVERRIDES: ReadonlySet<string> = new Set([
  "--permission-mode", "--permission-prompts", "--permission-prompt-tool", "--dangerously-skip-permissions",
  "--allow-dangerously-skip-permissions", "--allowedTools", "--allowed-tools", "--disallowedTools", "--disallowed-tools",
  "--add-dir", "--tools", "--settings", "--setting-sources", "--restricted", "--bare", "--safe-mode", "--",
]);

const PERMISSION_SETTING = "--config (permission-related setting)";
const REASONING_SETTING = "--config (model or reasoning level)";

// The key a configuration override at `index` sets (-c KEY=V, --config KEY=V,
// --config=KEY=V, -cKEY=V), trimmed and without quote characters, with the
// number of arguments it spans; nothing for other arguments.
function config_key(args: readonly string[], index: number): { key: string; span: number } | undefined {
  const arg = args[index];
  let value: string | undefined;
  let span = 1;
  if (arg === "-c" || arg === "--config") {
    value = args[index + 1];
    span = 2;
  } else if (arg.startsWith("--config=")) value = arg.slice("--config=".length);
  else if (is_glued(arg, ["-c"])) value = arg.slice(2).replace(/^=/, "");
  if (value === undefined) return undefined;
  return { key: argument_name(value).trim().replace(/["'`]/g, ""), span };
}

function key_among(key: string, keys: readonly string[]): boolean {
  return keys.some((candidate) => key === candidate || key.startsWith(`${candidate}.`));
}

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

export function claude_permission_override(args: readonly string[]): string | undefined {
  return args.map(argument_name).find((name) => CLAUDE_OVERRIDES.has(name));
}

export function has_permission_override(runtime: RuntimeConfig): boolean {
  const args = runtime.args ?? [];
  return (runtime.adapter === "codex" ? codex_permission_override(args) : claude_permission_override(args)) !== undefined;
}

const CLAUDE_REASONING = new Set(["--effort", "--settings", "--setting-sources", "--model", "-m", "--fallback-model"]);
const CODEX_REASONING = new Set(["--profile", "-p", "--model", "-m"]);

export function reasoning_conflict_argument(runtime: RuntimeConfig): string | undefined {
  const args = runtime.args ?? [];
  for (let index = 0; index < args.length; index += 1) {
    const arg = args[index];
    if (arg === "--") return arg;
    const name = argument_name(arg);
    if (runtime.adapter === "claude" && (CLAUDE_REASONING.has(name) || is_glued(arg, ["-m"]))) return name;
    if (runtime.adapter !== "codex") continue;
    if (CODEX_REASONING.has(name) || is_glued(arg, ["-p", "-m"])) return name;
    const config = config_key(args, index);
    if (config === undefined) continue;
    if (key_among(config.key, CODEX_REASONING_KEYS)) return REASONING_SETTING;
    index += config.span - 1;
  }
  return undefined;
}

// The flags a Pi run may carry; the app manages Pi's mode, model, provider
// and session itself. "--no-mcp" is among them: restricted goal-assistant
// runs send it.
const PI_FLAGS = new Set([
  "--no-mcp", "--offline", "--approve", "--no-approve", "--no-tools", "--no-builtin-tools", "--no-skills", "--no-themes",
  "--no-extensions", "--no-context-files", "--no-prompt-templates",
]);
const PI_VALUE_FLAGS = new Set(["--tools", "--exclude-tools", "--skill", "--extension", "--system-prompt", "--append-system-prompt"]);

export function validate_pi_arguments(args: readonly string[]): BothTexts | undefined {
  for (let index = 0; index < args.length; index += 1) {
    const arg = args[index];
    if (PI_FLAGS.has(arg)) continue;
    if (!PI_VALUE_FLAGS.has(arg)) return fill(RUNTIME_TEXTS.pi_unsupported, arg);
    const value = args[index + 1];
    // An empty value is refused too: the Pi launcher would refuse it.
    if (value === undefined || value === "" || value.startsWith("-")) return fill(RUNTIME_TEXTS.pi_value, arg);
    index += 1;
  }
  return undefined;
}
