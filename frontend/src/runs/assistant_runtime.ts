// The read-only copy of a runtime that a goal assistant runs on: the user's
// own launch arguments and permission settings never reach it.

import type { RuntimeConfig, RuntimePermissions } from "../state";
import { refuse_with, RUN_TEXTS } from "./messages";

const RESTRICTED: Readonly<Record<string, { args: readonly string[]; permissions?: RuntimePermissions }>> = {
  codex: { args: [], permissions: { codex: { sandbox: "read-only", network: "inherit", additionalDirectories: [] } } },
  claude: {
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
  pi: {
    args: ["--tools", "read,grep,find,ls", "--no-mcp", "--no-extensions", "--no-skills", "--no-prompt-templates", "--no-context-files"],
  },
  kimi: { args: [], permissions: { kimi: { mode: "manual" } } },
};

export function restrict_assistant_runtime(runtime: RuntimeConfig): RuntimeConfig {
  if (!runtime.enabled || runtime.executable.trim() === "") refuse_with(RUN_TEXTS.assistant_no_runtime);
  const row = Object.hasOwn(RESTRICTED, runtime.adapter) ? RESTRICTED[runtime.adapter] : undefined;
  if (row === undefined) refuse_with(RUN_TEXTS.assistant_generic);
  const restricted: { -readonly [K in keyof RuntimeConfig]: RuntimeConfig[K] } = structuredClone(runtime);
  delete restricted.permissions;
  return structuredClone({ ...restricted, args: row.args, ...(row.permissions !== undefined ? { permissions: row.permissions } : {}) });
}
