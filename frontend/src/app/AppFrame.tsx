import type { ReactNode } from "react";
import { TitleBar, type TitleCommand } from "./TitleBar";

// The page's frame: its own title bar, the workspace and the status bar.
// Without content it is the first frame the page draws, before the language
// and the workspace are known: the window has its title bar (its drag region)
// at once, and the texts follow. The page document (index.html) holds the same
// frame as the desktop window draws it, so that it shows before any script runs.
export function AppFrame({ children, status, command, edition }: {
  children?: ReactNode; status?: ReactNode; command?: TitleCommand; edition?: string;
}) {
  return (
    <div className="app-frame">
      <TitleBar command={command} edition={edition} />
      <main className="workspace" aria-busy={children === undefined ? true : undefined}>{children}</main>
      <footer className="status-bar">{status}</footer>
    </div>
  );
}
