import { useEffect, useLayoutEffect, useRef, useState } from "react";
import {
  apply_theme,
  clear_theme,
  dark_query,
  duration_ms,
  normalize_theme,
  resolve_theme,
  sync_window_theme,
  system_prefers_dark,
  type ResolvedTheme,
} from "./theme";

function use_system_dark(): boolean {
  const [dark, set_dark] = useState(system_prefers_dark);
  useEffect(() => {
    if (typeof window.matchMedia !== "function") return;
    const query = window.matchMedia(dark_query);
    const changed = () => set_dark(query.matches);
    query.addEventListener("change", changed);
    return () => query.removeEventListener("change", changed);
  }, []);
  return dark;
}

// Applies the theme setting to the root at once and whenever it or the
// system's appearance changes; `sync` (true once the workspace has loaded)
// also animates later changes and keeps the window's own theme in step.
export function use_theme(theme: unknown, sync: boolean): ResolvedTheme {
  const setting = normalize_theme(theme);
  const resolved = resolve_theme(setting, use_system_dark());
  const synced = useRef<ResolvedTheme | null>(null);

  useLayoutEffect(() => {
    apply_theme(setting, resolved);
    if (!sync) return;
    const root = document.documentElement;
    const before = synced.current;
    synced.current = resolved;
    void sync_window_theme(setting, resolved);
    if (before === null || before === resolved) return;
    const duration = duration_ms(getComputedStyle(root).getPropertyValue("--motion-theme-duration"));
    if (duration <= 0) {
      root.classList.remove("theme-changing");
      return;
    }
    root.classList.add("theme-changing");
    const timer = setTimeout(() => root.classList.remove("theme-changing"), duration);
    return () => {
      clearTimeout(timer);
      root.classList.remove("theme-changing");
    };
  }, [setting, resolved, sync]);

  useLayoutEffect(() => () => clear_theme(), []);
  return resolved;
}
