// Calls to the shell's own modules (as opposed to the application's
// commands): the locale query, the window's theme and the title bar's moves.
import { invoke, is_native_shell } from "./native_bridge";

// The operating system's locale ("zh-CN"), or null when it gives none.
export async function system_locale(): Promise<string | null> {
  const locale = await invoke<unknown>("plugin:os|locale");
  return typeof locale === "string" && locale !== "" ? locale : null;
}

// The window's own theme; null follows the system.
export async function set_window_theme(theme: "light" | "dark" | null): Promise<void> {
  await invoke("plugin:window|set_theme", { theme });
}

export function start_window_drag(): void {
  if (is_native_shell) void invoke("plugin:window|start_dragging").catch(() => undefined);
}

export function toggle_window_maximize(): void {
  if (is_native_shell) void invoke("plugin:window|toggle_maximize").catch(() => undefined);
}
