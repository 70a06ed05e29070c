// Rendering a view in English for component tests whose texts are English:
// the language provider is in place before the first assertion, and stays
// in place across rerenders.
import { act, render, type RenderResult } from "@testing-library/react";
import type { ReactElement, ReactNode } from "react";
import { LanguageProvider } from "../i18n/LanguageProvider";

const english = () => Promise.resolve("en" as const);

function InEnglish({ children }: { children: ReactNode }) {
  return <LanguageProvider preference="en" detect={english}>{children}</LanguageProvider>;
}

export async function render_english(ui: ReactElement): Promise<RenderResult> {
  const view = render(ui, { wrapper: InEnglish });
  // The provider shows its children once the detected language is in.
  await act(() => Promise.resolve());
  return view;
}
