// The interface language: Chinese or English, by the stored preference or,
// when following the system, by the detected locale.
import { failure_text, is_native_shell } from "../shell/native_bridge";
import { system_locale } from "../shell/shell_modules";
import { pick_text, type BothTexts, type Language } from "../text/both_texts";

// Chinese for a locale whose first part (before "-" or "_") is "zh" in any case.
export function language_of_locale(locale: string | null | undefined): Language {
  return (locale ?? "").split(/[-_]/, 1)[0].toLowerCase() === "zh" ? "zh" : "en";
}

// A stored preference: "zh" and "en" count, anything else follows the system.
export function language_preference(value: unknown): Language | null {
  return value === "zh" || value === "en" ? value : null;
}

// The browser's language; inside the native shell the system's locale first.
export async function detect_language(): Promise<Language> {
  if (is_native_shell) {
    const locale = await system_locale().catch(() => null);
    if (locale !== null) return language_of_locale(locale);
  }
  return language_of_locale(navigator.language);
}

// The language texts are picked in; the provider keeps it current.
let active: Language = "en";

export function set_active_language(language: Language): void {
  active = language;
}

export function active_language(): Language {
  return active;
}

// The two texts of a refusal the page itself gives (the bridge wrappers'
// and the domain rules' refusals alike carry them).
function refusal_texts(error: unknown): BothTexts | null {
  const texts = error instanceof Error ? (error as { texts?: Partial<BothTexts> }).texts : undefined;
  return typeof texts?.zh === "string" && typeof texts.en === "string" ? (texts as BothTexts) : null;
}

// A failure as the views show it: the page's own refusals in the interface
// language, native messages as they came, without a leading "Error: ".
export function failure_message(error: unknown, language: Language = active): string {
  const texts = refusal_texts(error);
  return texts ? pick_text(texts, language) : failure_text(error);
}
