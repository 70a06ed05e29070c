import { runtime_logo, type RuntimeLogo as Logo } from "../../runtimes/runtime_logo";
import type { RuntimeAdapter } from "../../state";

// Marks drawn here rather than loaded, so nothing can fail to load.
const marks: Record<Logo, string> = {
  codex: "Cx",
  claude: "Cl",
  kimi: "Ki",
  pi: "π",
  "deepseek-harness": "DS",
  traex: "Tx",
  generic: "⌘",
};

export function RuntimeLogo({ runtimeId, adapter, label }: { runtimeId?: string; adapter?: RuntimeAdapter; label?: string }) {
  const logo = runtime_logo(runtimeId, adapter);
  return (
    <span className="runtime-logo" data-logo={logo} role="img" aria-label={label ?? runtimeId ?? logo}>
      {marks[logo]}
    </span>
  );
}
