// The six runtimes a new workspace starts with, in the order settings list
// them; setup compares a workspace against this list to learn whether it still
// holds the untouched defaults.

import type { RuntimeAdapter } from "./enums";
import type { RuntimeConfig, WorkspaceSettings } from "./snapshot";
import { type BothTexts, type Language, pick_text } from "../text/both_texts";

interface DefaultRuntime {
  readonly id: string;
  readonly name: string;
  readonly executable: string;
  readonly adapter: RuntimeAdapter;
  readonly enabled: boolean;
  readonly description: BothTexts;
}

export const DEFAULT_RUNTIMES: readonly DefaultRuntime[] = [
  {
    id: "codex", name: "Codex", executable: "codex", adapter: "codex", enabled: true,
    description: {
      zh: "使用本机 Codex CLI 的登录与配置；需要检查安装。",
      en: "Uses local Codex CLI login and configuration; installation must be checked.",
    },
  },
  {
    id: "claude", name: "Claude Code", executable: "claude", adapter: "claude", enabled: true,
    description: {
      zh: "使用本机 Claude Code CLI 的登录与配置；需要检查安装。",
      en: "Uses local Claude Code CLI login and configuration; installation must be checked.",
    },
  },
  {
    id: "traex", name: "TraeX", executable: "traex", adapter: "codex", enabled: true,
    description: {
      zh: "使用本机 TraeX CLI 的登录与配置；与 Codex 共用执行和会话协议。",
      en: "Uses local TraeX CLI login and configuration; shares execution and session protocols with Codex.",
    },
  },
  {
    id: "kimi", name: "Kimi CLI", executable: "kimi", adapter: "kimi", enabled: false,
    description: {
      zh: "通过 ACP 运行，默认批准工具请求；模型与推理设置来自运行时。",
      en: "Runs through ACP and approves tool requests by default; model and reasoning settings come from the runtime.",
    },
  },
  {
    id: "pi", name: "Pi", executable: "pi", adapter: "pi", enabled: false,
    description: {
      zh: "通过 JSON 事件运行并恢复任务会话；登录、工具权限与推理设置来自 Pi。",
      en: "Runs through JSON events and resumes task sessions; login, tool permissions, and reasoning settings come from Pi.",
    },
  },
  {
    id: "deepseek-harness", name: "DeepSeek Harness", executable: "dsh", adapter: "generic", enabled: false,
    description: {
      zh: "启用前请确认本机 Harness 可执行文件、参数与输入方式。",
      en: "Confirm the local Harness executable, arguments, and input method before enabling.",
    },
  },
];

// Descriptions are stored in the language current when they are made.
export function default_runtimes(language: Language): RuntimeConfig[] {
  return DEFAULT_RUNTIMES.map(({ description, ...runtime }) => ({
    ...runtime,
    args: [],
    defaultModel: "",
    description: pick_text(description, language),
  }));
}

// The Kimi runtime that a workspace without one gets back, disabled, at load.
export const RESTORED_KIMI_RUNTIME: RuntimeConfig = {
  id: "kimi",
  name: "Kimi CLI",
  executable: "kimi",
  adapter: "kimi",
  enabled: false,
  args: [],
  defaultModel: "",
  description: "Runs through ACP and auto-approves tool requests by default; model and reasoning settings inherit from the runtime.",
};

export function default_settings(language: Language): WorkspaceSettings {
  return {
    runtimes: default_runtimes(language),
    models: [],
    providers: [],
    defaultRuntime: "codex",
    defaultMode: "solo",
    maxParallel: 3,
    defaultDirectory: "",
    theme: "system",
  };
}
