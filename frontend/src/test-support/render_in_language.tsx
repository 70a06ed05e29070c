// Rendering a view under a chosen interface language, and finding English
// left in a view rendered in Chinese. Use:
//   const view = render_in_language(<App />, "zh");                  // Testing Library's render result
//   expect(leftover_english(view.container, ["Veltrane"])).toEqual([]);
// `keep` lists texts that stay English in Chinese (names, or texts the
// interface keeps English on purpose); product and agent-tool names and
// the update refusal are kept already.
import { render, type RenderResult } from "@testing-library/react";
import type { ReactElement } from "react";
import { LanguageProvider } from "../i18n/LanguageProvider";
import type { Language } from "../text/both_texts";

export function render_in_language(ui: ReactElement, language: Language): RenderResult {
  return render(
    <LanguageProvider preference={language} detect={() => Promise.resolve(language)}>
      {ui}
    </LanguageProvider>,
  );
}

export const kept_english = [
  "Veltrane",
  // The key's name in shortcut labels, in both languages.
  "Ctrl",
  "Codex",
  "Claude Code",
  "TraeX",
  "DeepSeek Harness",
  "Kimi CLI",
  "Kimi",
  "Pi",
  "App updates are available in the desktop app.",
];

const shown_attributes = ["title", "aria-label", "placeholder", "alt"];

// Texts and shown attributes that hold a Latin word of two letters or more
// once the kept texts are taken out.
export function leftover_english(container: HTMLElement, keep: string[] = []): string[] {
  const kept = [...kept_english, ...keep].sort((a, b) => b.length - a.length);
  const english = (text: string) => /[A-Za-z]{2,}/.test(kept.reduce((rest, word) => rest.split(word).join(" "), text));
  const found: string[] = [];
  const walker = document.createTreeWalker(container, NodeFilter.SHOW_TEXT);
  for (let node = walker.nextNode(); node; node = walker.nextNode()) {
    const text = node.textContent?.trim() ?? "";
    if (text && english(text)) found.push(text);
  }
  for (const element of container.querySelectorAll("*")) {
    for (const name of shown_attributes) {
      const value = element.getAttribute(name);
      if (value && english(value)) found.push(`${name}=${value}`);
    }
  }
  return found;
}
