// A failure the page itself gives (not the native side), in both interface
// languages; its message is the English text. The language layer shows the
// text of the interface language.
export interface BothTexts {
  zh: string;
  en: string;
}

export class PageRefusal extends Error {
  constructor(readonly texts: BothTexts) {
    super(texts.en);
    this.name = "PageRefusal";
  }
}

export function refuse(zh: string, en: string): never {
  throw new PageRefusal({ zh, en });
}
