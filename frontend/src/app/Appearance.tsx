import { useEffect, useLayoutEffect, useRef, type ReactNode } from "react";
import { use_language } from "../i18n/LanguageProvider";
import { use_run_operations } from "../store/use_workspace_store";
import { BackgroundContext } from "../theme/background_context";
import { apply_font, clear_font } from "../theme/fonts";
import { use_background, type BackgroundSettings } from "../theme/use_background";
import { use_theme } from "../theme/use_theme";

const background_failed = {
  zh: "背景图片加载失败。请在 设置 → 外观 中重试或更换。",
  en: "The background image could not load. Retry or replace it in Settings → Appearance.",
};

interface Props extends BackgroundSettings {
  readonly theme: unknown;
  readonly fontFamily: unknown;
  readonly children: ReactNode;
}

// Keeps the root's theme, interface font and background image in step with
// the settings; a background that fails is told once as an error notice.
export function Appearance({ theme, fontFamily, children, ...background_settings }: Props) {
  use_theme(theme, true);
  useLayoutEffect(() => {
    apply_font(fontFamily);
  }, [fontFamily]);
  useLayoutEffect(() => clear_font, []);
  const background = use_background(background_settings);
  const { notices } = use_run_operations();
  const { pick_text: pick } = use_language();
  const told = useRef<string | null>(null);
  useEffect(() => {
    if (background.error === null || told.current === background.error) return;
    told.current = background.error;
    notices.post(`${pick(background_failed)} ${background.error}`, { kind: "error" });
  }, [background.error, notices, pick]);
  return (
    <BackgroundContext.Provider value={background}>
      {background.src !== null && <div className="app-background-layer" aria-hidden="true" style={{ backgroundImage: `url("${background.src}")` }} />}
      {children}
    </BackgroundContext.Provider>
  );
}
