import { runtime_logo } from "../../runtimes/runtime_logo";
import type { RuntimeAdapter } from "../../state";
import { TerminalIcon } from "../ui";

// Marks drawn here rather than loaded, so nothing can fail to load.
export function RuntimeLogo({ runtimeId, adapter, label }: { runtimeId?: string; adapter?: RuntimeAdapter; label?: string }) {
  const { logo, mark } = runtime_logo(runtimeId, adapter);
  return (
    <span className="runtime-logo" data-logo={logo} role="img" aria-label={label ?? runtimeId ?? logo}>
      {mark ?? <TerminalIcon size={14} aria-hidden="true" />}
    </span>
  );
}
