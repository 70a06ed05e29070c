// A rule's refusal: one finished, user-facing message in both interface
// languages, thrown before anything changes. Its message is the English text;
// the views show the text of the interface language.

export interface BothTexts {
  readonly zh: string;
  readonly en: string;
}

export type Language = "zh" | "en";

export class RuleRefusal extends Error {
  constructor(readonly texts: BothTexts) {
    super(texts.en);
    this.name = "RuleRefusal";
  }
}

export function refuse(zh: string, en: string): never {
  throw new RuleRefusal({ zh, en });
}

export function in_language(texts: BothTexts, language: Language): string {
  return language === "zh" ? texts.zh : texts.en;
}
