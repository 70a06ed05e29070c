// Which logo stands for a runtime: its own when it is a known tool, else
// its adapter's, else the generic one.
import type { RuntimeAdapter } from "../state";

export type RuntimeLogo = "codex" | "claude" | "kimi" | "pi" | "deepseek-harness" | "traex" | "generic";

const by_runtime: ReadonlySet<string> = new Set(["codex", "claude", "kimi", "pi", "deepseek-harness", "traex"]);
const by_adapter: ReadonlySet<string> = new Set(["codex", "claude", "kimi", "pi"]);

export function runtime_logo(runtime_id: string | undefined, adapter: RuntimeAdapter | undefined): RuntimeLogo {
  if (runtime_id !== undefined && by_runtime.has(runtime_id)) return runtime_id as RuntimeLogo;
  if (adapter !== undefined && by_adapter.has(adapter)) return adapter;
  return "generic";
}
