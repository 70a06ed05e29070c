// Launch arguments that would undo what the page decides: the permission
// profile, or the chosen model and reasoning level. Which arguments do so is
// each agent's own (its record); the native side checks again, these make
// the page refuse first, naming the argument.

import type { RuntimeConfig } from "../state";
import { agent_record } from "./adapters";

export { argument_name } from "./argument_reading";

export function has_permission_override(runtime: RuntimeConfig): boolean {
  return agent_record(runtime.adapter).permission_override(runtime.args ?? []) !== undefined;
}

export function reasoning_conflict_argument(runtime: RuntimeConfig): string | undefined {
  return agent_record(runtime.adapter).reasoning_override(runtime.args ?? []);
}
