import { runtime_logo } from "../../runtimes/runtime_logo";
import type { RuntimeAdapter } from "../../state";
import { TerminalIcon } from "../ui";

// Marks drawn here rather than loaded, so nothing can fail to load. With a
// label the mark names its runtime; without one it only decorates a name
// written beside it, and a screen reader does not spell out its letters.
export function RuntimeLogo({ runtimeId, adapter, label }: { runtimeId?: string; adapter?: RuntimeAdapter; label?: string }) {
  const { logo, mark } = runtime_logo(runtimeId, adapter);
  const named = label === undefined ? { "aria-hidden": true } : { role: "img", "aria-label": label };
  return (
    <span className="runtime-logo" data-logo={logo} {...named}>
      {mark ?? <TerminalIcon size={14} aria-hidden="true" />}
    </span>
  );
}
