// The read-only copy of a runtime that a goal assistant runs on: the user's
// own launch arguments and permission settings never reach it.

import { agent_record } from "../runtimes/adapters";
import type { RuntimeConfig } from "../state";
import { refuse_with, RUN_TEXTS } from "./messages";

export function restrict_assistant_runtime(runtime: RuntimeConfig): RuntimeConfig {
  if (!runtime.enabled || runtime.executable.trim() === "") refuse_with(RUN_TEXTS.assistant_no_runtime);
  const row = agent_record(runtime.adapter).assistant_restriction;
  if (row === null) refuse_with(RUN_TEXTS.assistant_generic);
  const restricted: { -readonly [K in keyof RuntimeConfig]: RuntimeConfig[K] } = structuredClone(runtime);
  delete restricted.permissions;
  return structuredClone({ ...restricted, args: row.args, ...(row.permissions !== undefined ? { permissions: row.permissions } : {}) });
}
