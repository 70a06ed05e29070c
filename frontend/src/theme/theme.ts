// Themes: the setting, the theme it resolves to, and applying that to the
// document's root and (in the desktop application) to the window.
import { is_native_shell } from "../shell/native_bridge";
import { set_window_theme } from "../shell/shell_modules";

export type ThemeSetting = "system" | "dark" | "light" | "cobalt2";
export type ResolvedTheme = Exclude<ThemeSetting, "system">;
export type ColorScheme = "light" | "dark";

export const dark_query = "(prefers-color-scheme: dark)";

export function normalize_theme(value: unknown): ThemeSetting {
  return value === "dark" || value === "light" || value === "cobalt2" ? value : "system";
}

export function system_prefers_dark(): boolean {
  return typeof window.matchMedia === "function" && window.matchMedia(dark_query).matches;
}

export function resolve_theme(setting: ThemeSetting, prefers_dark = system_prefers_dark()): ResolvedTheme {
  if (setting !== "system") return setting;
  return prefers_dark ? "dark" : "light";
}

export function color_scheme(theme: ResolvedTheme): ColorScheme {
  return theme === "light" ? "light" : "dark";
}

// Sets the root's attributes, class and colour scheme, then the browser's
// theme colour from the palette's `--background`.
export function apply_theme(setting: ThemeSetting, resolved: ResolvedTheme, root = document.documentElement): void {
  const scheme = color_scheme(resolved);
  root.dataset.theme = resolved;
  root.dataset.themePreference = setting;
  root.classList.toggle("dark", scheme === "dark");
  root.style.colorScheme = scheme;
  show_theme_color(root);
}

// The browser's theme colour from `--background` as it is computed now; while
// the tokens still ease into a new palette, again once they have arrived.
export function show_theme_color(root = document.documentElement): void {
  const background = getComputedStyle(root).getPropertyValue("--background").trim();
  const meta = document.querySelector<HTMLMetaElement>('meta[name="theme-color"]');
  if (meta && background) meta.content = background;
}

export function clear_theme(root = document.documentElement): void {
  delete root.dataset.theme;
  delete root.dataset.themePreference;
  root.classList.remove("dark", "theme-changing");
  root.style.colorScheme = "";
}

// "0.2s" or "200ms" in milliseconds; anything else is 0.
export function duration_ms(text: string): number {
  const match = /^\s*(\d+(?:\.\d+)?|\.\d+)(ms|s)\s*$/.exec(text);
  if (!match) return 0;
  return Number(match[1]) * (match[2] === "s" ? 1000 : 1);
}

// Window theme requests go out one after the other, so the shell sees them
// in the order they were made; a failure is only logged.
let window_theme_queue: Promise<void> = Promise.resolve();

export function sync_window_theme(setting: ThemeSetting, resolved: ResolvedTheme): Promise<void> {
  if (!is_native_shell) return window_theme_queue;
  const theme = setting === "system" ? null : color_scheme(resolved);
  window_theme_queue = window_theme_queue
    .then(() => set_window_theme(theme))
    .catch((error: unknown) => console.error("Could not synchronize the native window theme:", error));
  return window_theme_queue;
}
