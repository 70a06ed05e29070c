import { is_runtime_usable } from "../runtimes/permissions";
import type { WorkspaceSettings } from "../state";

// The runtime a first idea goes to: the default one when it can run, else the first that can.
export function exploration_runtime(settings: WorkspaceSettings): string | undefined {
  const usable = settings.runtimes.filter(is_runtime_usable);
  return (usable.find((runtime) => runtime.id === settings.defaultRuntime) ?? usable[0])?.id;
}
