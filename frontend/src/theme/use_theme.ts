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

// The root's marks while the theme changes: the change itself, and that the
// page cross-fades rather than transitioning each element's colours.
const CHANGING = ["theme-changing", "theme-cross-fade"];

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

  // The palette last asked for, which a cross-fade's late update applies.
  const wanted = useRef({ setting, resolved });
  wanted.current = { setting, resolved };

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
      if (changing) root.classList.remove(...CHANGING);
      apply_theme(setting, resolved);
      return;
    }
    // Where the browser can, the whole page cross-fades to the new palette:
    // colours transitioning on every element would compute the style of a
    // long conversation several times over before the first frame. The
    // marks go on with the palette, in the same style change.
    // A cross-fade's update may come after a newer change ended this one:
    // it applies the latest palette then, unmarked.
    const cross_fade = typeof document.startViewTransition === "function";
    let ended = false;
    let timer: ReturnType<typeof setTimeout> | undefined;
    const change = () => {
      if (!ended) {
        root.classList.add("theme-changing");
        if (cross_fade) root.classList.add("theme-cross-fade");
        timer = setTimeout(() => root.classList.remove(...CHANGING), duration);
      }
      apply_theme(wanted.current.setting, wanted.current.resolved);
    };
    const transition = cross_fade ? document.startViewTransition(change) : (change(), undefined);
    return () => {
      ended = true;
      clearTimeout(timer);
      transition?.skipTransition();
      root.classList.remove(...CHANGING);
    };
  }, [setting, resolved, sync]);

  useLayoutEffect(() => () => clear_theme(), []);
  return resolved;
}
