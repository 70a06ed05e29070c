// The agent tools the page knows by runtime id, as the native side's
// discovery table does: one row each, in the order a new workspace lists
// them. Each row is all the page knows of that tool by its id; what differs
// by the way a tool is driven is its adapter's record (runtimes/adapters).
// Nothing else compares a runtime id with a tool's.

import type { RuntimeAdapter } from "./enums";
import type { BothTexts } from "../text/both_texts";

export interface KnownRuntime {
  readonly id: string;
  readonly name: string;
  readonly executable: string;
  readonly adapter: RuntimeAdapter;
  // Whether a new workspace starts with it turned on.
  readonly enabled: boolean;
  // The description a new workspace stores, in its language.
  readonly description: BothTexts;
  // The description shown in its place, where it reads better than the stored one.
  readonly shown_description?: BothTexts;
  // The two letters drawn for its logo.
  readonly mark: string;
  // Its place among the checks the setup page shows before a scan reports;
  // none for a tool it does not list.
  readonly setup_check?: number;
  // Whether it lists its models through a query of its own command, whose
  // failures the scan reports under codes named after the runtime id.
  readonly model_query?: boolean;
  // The member of the demo team it staffs, counted from zero.
  readonly demo_member?: number;
  // The English description it is stored with when a workspace from before
  // the tool came is loaded without it (turned off).
  readonly restored_at_load?: string;
}

export const KNOWN_RUNTIMES: readonly KnownRuntime[] = [
  {
    id: "codex", name: "Codex", executable: "codex", adapter: "codex", enabled: true, mark: "Cx", setup_check: 0,
    description: {
      zh: "使用本机 Codex CLI 的登录与配置；需要检查安装。",
      en: "Uses local Codex CLI login and configuration; installation must be checked.",
    },
  },
  {
    id: "claude", name: "Claude Code", executable: "claude", adapter: "claude", enabled: true, mark: "Cl", setup_check: 1,
    description: {
      zh: "使用本机 Claude Code CLI 的登录与配置；需要检查安装。",
      en: "Uses local Claude Code CLI login and configuration; installation must be checked.",
    },
  },
  {
    id: "traex", name: "TraeX", executable: "traex", adapter: "codex", enabled: true, mark: "Tx", model_query: true,
    description: {
      zh: "使用本机 TraeX CLI 的登录与配置；与 Codex 共用执行和会话协议。",
      en: "Uses local TraeX CLI login and configuration; shares execution and session protocols with Codex.",
    },
    shown_description: {
      zh: "使用本机 TraeX CLI 的登录与配置；与 Codex 共用执行和会话协议。",
      en: "Uses this local CLI’s login and configuration; shares execution and session protocols with Codex.",
    },
  },
  {
    id: "kimi", name: "Kimi CLI", executable: "kimi", adapter: "kimi", enabled: false, mark: "Ki", setup_check: 4,
    description: {
      zh: "通过 ACP 运行，默认批准工具请求；模型与推理设置来自运行时。",
      en: "Runs through ACP and approves tool requests by default; model and reasoning settings come from the runtime.",
    },
    restored_at_load: "Runs through ACP and auto-approves tool requests by default; model and reasoning settings inherit from the runtime.",
  },
  {
    id: "pi", name: "Pi", executable: "pi", adapter: "pi", enabled: false, mark: "π", setup_check: 2, demo_member: 2, model_query: true,
    description: {
      zh: "通过 JSON 事件运行并恢复任务会话；登录、工具权限与推理设置来自 Pi。",
      en: "Runs through JSON events and resumes task sessions; login, tool permissions, and reasoning settings come from Pi.",
    },
  },
  {
    id: "deepseek-harness", name: "DeepSeek Harness", executable: "dsh", adapter: "generic", enabled: false, mark: "DS", setup_check: 3,
    description: {
      zh: "启用前请确认本机 Harness 可执行文件、参数与输入方式。",
      en: "Confirm the local Harness executable, arguments, and input method before enabling.",
    },
  },
];

const by_id: ReadonlyMap<string, KnownRuntime> = new Map(KNOWN_RUNTIMES.map((row) => [row.id, row]));

// The row of that runtime id, compared as exact text; none for any other tool.
export function known_runtime(id: string | undefined): KnownRuntime | undefined {
  return id === undefined ? undefined : by_id.get(id);
}
