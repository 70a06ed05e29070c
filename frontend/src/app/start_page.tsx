import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { LanguageProvider } from "../i18n/LanguageProvider";
import { language_preference } from "../i18n/language";
import { read_stored_settings, type StoredSettings } from "../shell/stored_settings";
import { apply_font } from "../theme/fonts";
import { apply_theme, normalize_theme, resolve_theme } from "../theme/theme";
import { App } from "./App";
import { Appearance } from "./Appearance";

// Reads the stored settings, applies theme and font to the root, then renders:
// the first frame already has the stored look and language.
export async function start_page(host: HTMLElement): Promise<void> {
  const settings: StoredSettings = (await read_stored_settings().catch(() => null)) ?? {};
  const theme = normalize_theme(settings.theme);
  apply_theme(theme, resolve_theme(theme));
  apply_font(settings.fontFamily);
  createRoot(host).render(
    <StrictMode>
      <LanguageProvider preference={language_preference(settings.language)}>
        <Appearance theme={settings.theme} fontFamily={settings.fontFamily}>
          <App />
        </Appearance>
      </LanguageProvider>
    </StrictMode>,
  );
}
