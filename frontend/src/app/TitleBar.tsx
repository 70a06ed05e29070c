import type { MouseEvent } from "react";
import { is_native_shell } from "../shell/native_bridge";
import { start_window_drag, toggle_window_maximize } from "../shell/shell_modules";

// The page's own title bar: a drag region of the window, double click toggles
// maximisation; outside the native shell it draws three window dots.
export function TitleBar() {
  const start_drag = (event: MouseEvent<HTMLElement>) => {
    if (event.button !== 0 || event.detail > 1) return;
    if ((event.target as HTMLElement).closest("button, a, input, textarea, select")) return;
    start_window_drag();
  };
  return (
    <header className="title-bar" onMouseDown={start_drag} onDoubleClick={toggle_window_maximize}>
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
