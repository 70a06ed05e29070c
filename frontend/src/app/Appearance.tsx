import { useLayoutEffect, type ReactNode } from "react";
import { apply_font, clear_font } from "../theme/fonts";
import { use_theme } from "../theme/use_theme";

// Keeps the root's theme and interface font in step with the settings.
export function Appearance({ theme, fontFamily, children }: { theme: unknown; fontFamily: unknown; children: ReactNode }) {
  use_theme(theme, true);
  useLayoutEffect(() => {
    apply_font(fontFamily);
  }, [fontFamily]);
  useLayoutEffect(() => clear_font, []);
  return children;
}
