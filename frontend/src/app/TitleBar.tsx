import type { MouseEvent } from "react";
import { invoke, is_native_shell } from "../shell/native_bridge";

// The page's own title bar: a drag region of the window, double click toggles
// maximisation; outside the native shell it draws three window dots.
export function TitleBar() {
  const start_drag = (event: MouseEvent<HTMLElement>) => {
    if (!is_native_shell || event.button !== 0 || event.detail > 1) return;
    if ((event.target as HTMLElement).closest("button, a, input, textarea, select")) return;
    void invoke("plugin:window|start_dragging").catch(() => undefined);
  };
  const toggle_maximize = () => {
    if (is_native_shell) void invoke("plugin:window|toggle_maximize").catch(() => undefined);
  };
  return (
    <header className="title-bar" onMouseDown={start_drag} onDoubleClick={toggle_maximize}>
      {!is_native_shell && (
        <span className="window-dots" aria-hidden="true">
          <i />
          <i />
          <i />
        </span>
      )}
      <span className="title">Veltrane</span>
    </header>
  );
}
