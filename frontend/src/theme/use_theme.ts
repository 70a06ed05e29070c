import { useEffect, useLayoutEffect, useRef, useState } from "react";
import {
  apply_theme,
  clear_theme,
  dark_query,
  duration_ms,
  normalize_theme,
  resolve_theme,
  show_theme_color,
  sync_window_theme,
  system_prefers_dark,
  type ResolvedTheme,
} from "./theme";

const CHANGING = "theme-changing";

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
    const root = document.documentElement;
    const before = synced.current;
    const changing = sync && before !== null && before !== resolved;
    const duration = changing ? duration_ms(getComputedStyle(root).getPropertyValue("--motion-theme-duration")) : 0;
    if (sync) {
      synced.current = resolved;
      void sync_window_theme(setting, resolved);
    }
    if (duration <= 0) {
      if (changing) root.classList.remove(CHANGING);
      apply_theme(setting, resolved);
      return;
    }
    // The mark goes on with the palette, in the same style change, so the
    // root's colour tokens ease from where they stood (colour_tokens.ts).
    root.classList.add(CHANGING);
    apply_theme(setting, resolved);
    const timer = setTimeout(() => {
      root.classList.remove(CHANGING);
      show_theme_color(root);
    }, duration);
    return () => {
      clearTimeout(timer);
      root.classList.remove(CHANGING);
    };
  }, [setting, resolved, sync]);

  useLayoutEffect(() => () => clear_theme(), []);
  return resolved;
}
