// TraeX once ran as a generic command-line runtime with its own `exec`
// arguments; it now speaks the Codex app-server protocol. A stored runtime in
// the former form is converted; every other runtime is returned as it is.

import type { RuntimeConfig, RuntimePermissions } from "../../state";

const dropped = new Set(["exec", "e", "--json", "--skip-git-repo-check", "--", "{prompt}", "--model={model}", "--prompt={prompt}"]);
const dropped_pairs = new Map([["--prompt", "{prompt}"], ["--model", "{model}"], ["-m", "{model}"]]);

const former_description = "通用命令适配器；启用前确认可执行路径、参数和输入方式。";
const traex_description = "使用本机 TraeX CLI 的登录与配置；与 Codex 共用执行和会话协议。";

// The former per-turn arguments without those the app server makes its own.
function app_server_arguments(args: readonly string[]): string[] {
  const kept: string[] = [];
  for (let index = 0; index < args.length; index += 1) {
    const arg = args[index];
    const next = args[index + 1] as string | undefined;
    if (arg === "--color") {
      index += 1;
      continue;
    }
    if (dropped.has(arg) || arg.startsWith("--color=")) continue;
    if (next !== undefined && dropped_pairs.get(arg) === next) {
      index += 1;
      continue;
    }
    kept.push(arg);
    // An option's value is kept with it, whatever it says.
    if (arg.startsWith("-") && !arg.includes("=") && next !== undefined && !next.startsWith("-")) {
      kept.push(next);
      index += 1;
    }
  }
  return kept;
}

export function migrate_traex_runtime(runtime: RuntimeConfig): RuntimeConfig {
  if (runtime.id !== "traex" || runtime.adapter !== "generic") return runtime;
  const args = app_server_arguments(Array.isArray(runtime.args) ? runtime.args : []);
  let permissions = runtime.permissions;
  if (permissions?.generic !== undefined) {
    const extra: unknown = permissions.generic.args;
    if (Array.isArray(extra)) args.push(...(extra as string[]));
    const others: RuntimePermissions = { ...permissions };
    delete (others as { generic?: unknown }).generic;
    permissions = {
      ...others,
      codex: others.codex ?? { sandbox: "inherit", network: "inherit", additionalDirectories: [] },
    } satisfies RuntimePermissions;
  }
  const migrated: RuntimeConfig = { ...runtime, adapter: "codex", args };
  return {
    ...migrated,
    ...(permissions !== undefined ? { permissions } : {}),
    ...(runtime.description === former_description ? { description: traex_description } : {}),
  };
}
