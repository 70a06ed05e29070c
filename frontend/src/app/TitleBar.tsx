import type { MouseEvent } from "react";
import { is_native_shell } from "../shell/native_bridge";
import { start_window_drag, toggle_window_maximize } from "../shell/shell_modules";
import { SearchIcon } from "../views/ui/icons";

export interface TitleCommand {
  readonly label: string;
  readonly shortcut: string;
  readonly disabled: boolean;
  readonly onOpen: () => void;
}

// The page's own title bar: a drag region of the window, double click toggles
// maximisation; outside the native shell it draws three window dots. The
// product's name stands once, at its right end (with its edition once the page
// knows its language); the command palette's button stands in the middle.
export function TitleBar({ command, edition }: { command?: TitleCommand; edition?: string }) {
  const start_drag = (event: MouseEvent<HTMLElement>) => {
    if (event.button !== 0 || event.detail > 1) return;
    if ((event.target as HTMLElement).closest("button, a, input, textarea, select")) return;
    start_window_drag();
  };
  const maximize = (event: MouseEvent<HTMLElement>) => {
    if ((event.target as HTMLElement).closest("button")) return;
    toggle_window_maximize();
  };
  return (
    <header className="title-bar" onMouseDown={start_drag} onDoubleClick={maximize}>
      {!is_native_shell && (
        <span className="window-dots" aria-hidden="true">
          <i />
          <i />
          <i />
        </span>
      )}
      <span className="title-start" />
      {command !== undefined && (
        <button type="button" className="title-command" disabled={command.disabled} onClick={command.onOpen}>
          <SearchIcon size={14} aria-hidden="true" />
          <span className="title-command-label">{command.label}</span>
          <kbd>{command.shortcut}</kbd>
        </button>
      )}
      <span className="title-edition">{edition ?? "Veltrane"}</span>
    </header>
  );
}
