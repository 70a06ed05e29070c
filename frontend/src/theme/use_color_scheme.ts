import { useSyncExternalStore } from "react";
import type { ColorScheme } from "./theme";

// The colour scheme the page shows now (apply_theme marks a dark one on the
// root), followed through every change of theme.
export function use_color_scheme(): ColorScheme {
  return useSyncExternalStore(subscribe, read, read);
}

function read(): ColorScheme {
  return document.documentElement.classList.contains("dark") ? "dark" : "light";
}

function subscribe(changed: () => void): () => void {
  const observer = new MutationObserver(changed);
  observer.observe(document.documentElement, { attributes: true, attributeFilter: ["class"] });
  return () => observer.disconnect();
}
