import { createContext, useCallback, useContext, useEffect, useLayoutEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { detect_language, failure_message, set_active_language } from "./language";
import { type BothTexts, type Language, pick_text } from "../text/both_texts";

export interface LanguageContextValue {
  language: Language;
  // null follows the system again. Function-typed members: safe to pass around.
  setPreference: (preference: Language | null) => void;
  pick_text: (texts: BothTexts) => string;
  failure_message: (error: unknown) => string;
}

const LanguageContext = createContext<LanguageContextValue | null>(null);

export function use_language(): LanguageContextValue {
  const value = useContext(LanguageContext);
  if (!value) throw new Error("use_language needs a LanguageProvider above it");
  return value;
}

interface Props {
  // The stored preference: a language, null to follow the system, undefined
  // while it is not known yet.
  preference: Language | null | undefined;
  detect?: () => Promise<Language>;
  // A language already detected before mounting (detection then waits for
  // the next language change or focus).
  detected?: Language;
  // Shown until the language is known: nothing by default, or what needs no
  // language (the page's frame), so that the first frame waits for nothing.
  fallback?: ReactNode;
  children: ReactNode;
}

// Renders the fallback until both the stored preference and the detected
// language are known; while following the system it detects again when the
// browser's language changes or the window gains focus.
export function LanguageProvider({ preference: stored, detect = detect_language, detected: known, fallback = null, children }: Props) {
  const [preference, setPreference] = useState<Language | null | undefined>(stored);
  const [detected, set_detected] = useState<Language | undefined>(known);
  const skip_first_detection = useRef(known !== undefined);
  const following = preference === null;

  useEffect(() => setPreference(stored), [stored]);

  useEffect(() => {
    let live = true;
    const run = () => void detect().then((language) => live && set_detected(language), () => live && set_detected("en"));
    if (skip_first_detection.current) skip_first_detection.current = false;
    else run();
    if (!following) return () => void (live = false);
    window.addEventListener("languagechange", run);
    window.addEventListener("focus", run);
    return () => {
      live = false;
      window.removeEventListener("languagechange", run);
      window.removeEventListener("focus", run);
    };
  }, [detect, following]);

  const language = preference === undefined || detected === undefined ? undefined : (preference ?? detected);
  if (language !== undefined) set_active_language(language);

  useLayoutEffect(() => {
    if (language === undefined) return;
    const root = document.documentElement;
    const former = root.getAttribute("lang");
    root.lang = language === "zh" ? "zh-CN" : "en";
    return () => {
      if (former === null) root.removeAttribute("lang");
      else root.setAttribute("lang", former);
    };
  }, [language]);

  const choose = useCallback((next: Language | null) => setPreference(next), []);
  const value = useMemo<LanguageContextValue | null>(
    () =>
      language === undefined
        ? null
        : {
            language,
            setPreference: choose,
            pick_text: (texts) => pick_text(texts, language),
            failure_message: (error) => failure_message(error, language),
          },
    [language, choose],
  );
  if (!value) return fallback;
  return <LanguageContext.Provider value={value}>{children}</LanguageContext.Provider>;
}
