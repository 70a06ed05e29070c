// Whether a runtime may run, and whether its permission profile is one the
// native side will accept and that its own launch arguments do not undo.

import type { RuntimeConfig, RuntimePermissions } from "../state";
import { agent_record, takes_prompt } from "./adapters";
import { has_permission_override } from "./arguments";
import { RUNTIME_TEXTS } from "./messages";
import { is_plain_object, own_entry } from "./own";
import type { BothTexts } from "../text/both_texts";

export { bounded_text_list, is_absolute_path_list } from "./permission_lists";

export function is_runtime_usable(runtime: RuntimeConfig): boolean {
  if (runtime.enabled !== true || typeof runtime.executable !== "string" || runtime.executable.trim() === "") return false;
  return takes_prompt(runtime);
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
  return agent_record(runtime.adapter).check_permission_profile(profile, args);
}

// The profile the settings page shows while a runtime has none of its own
// (and writes once a field is changed): full access, or the tool's own
// settings when its launch arguments already decide permissions.
export function default_permission_profile(runtime: RuntimeConfig): RuntimePermissions {
  return agent_record(runtime.adapter).default_permissions(has_permission_override(runtime));
}
