// Texts in both interface languages, the one picker between them, and the
// page's own refusal: one finished, user-facing message in both languages,
// thrown by a rule or a bridge wrapper before anything changes. Its message is
// the English text; the views show the text of the interface language.

export type Language = "zh" | "en";

export interface BothTexts {
  readonly zh: string;
  readonly en: string;
}

export function pick_text(texts: BothTexts, language: Language): string {
  return language === "zh" ? texts.zh : texts.en;
}

export class Refusal extends Error {
  constructor(readonly texts: BothTexts) {
    super(texts.en);
    this.name = "Refusal";
  }
}

export function refuse(zh: string, en: string): never {
  throw new Refusal({ zh, en });
}
