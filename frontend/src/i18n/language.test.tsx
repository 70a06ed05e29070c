import { act, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { FakeNativeIpc, in_native_shell, leave_native_shell } from "../test-support/fake_ipc";
import { LanguageProvider, use_language } from "./LanguageProvider";
import { failure_message, language_of_locale, language_preference } from "./language";
import { type Language, Refusal } from "../text/both_texts";

afterEach(leave_native_shell);

describe("the language of a locale", () => {
  it.each([
    ["zh", "zh"],
    ["ZH_cn", "zh"],
    ["zh-Hant-TW", "zh"],
    ["en-US", "en"],
    ["ja", "en"],
    ["", "en"],
    [null, "en"],
    ["zhx-CN", "en"],
  ])("%j is %s", (locale, language) => {
    expect(language_of_locale(locale)).toBe(language);
  });

  it.each([["zh", "zh"], ["en", "en"], ["ZH", null], ["fr", null], [undefined, null], [1, null]])(
    "a stored %j is the preference %j",
    (value, preference) => expect(language_preference(value)).toBe(preference),
  );
});

describe("detecting the language in the desktop application", () => {
  const detect_with = async (script: (ipc: FakeNativeIpc) => void, browser: string) => {
    vi.spyOn(navigator, "language", "get").mockReturnValue(browser);
    const ipc = new FakeNativeIpc();
    script(ipc);
    const { detect_language } = await in_native_shell(ipc, () => import("./language"));
    return detect_language().finally(() => vi.restoreAllMocks());
  };

  it.each<[string, (ipc: FakeNativeIpc) => void, string, Language]>([
    ["the system locale first", (ipc) => ipc.answer("plugin:os|locale", "zh-CN"), "en-US", "zh"],
    ["an English system over a Chinese browser", (ipc) => ipc.answer("plugin:os|locale", "en-GB"), "zh-CN", "en"],
    ["the browser's when the system gives none", (ipc) => ipc.answer("plugin:os|locale", null), "zh-TW", "zh"],
    ["the browser's when the query fails", (ipc) => ipc.reject("plugin:os|locale", "not allowed"), "zh", "zh"],
  ])("takes %s", async (_name, script, browser, language) => {
    expect(await detect_with(script, browser)).toBe(language);
  });
});

function Shows() {
  const { language, pick_text, setPreference } = use_language();
  return (
    <button onClick={() => setPreference(language === "zh" ? "en" : null)}>
      {pick_text({ zh: "中文", en: "English" })}
    </button>
  );
}

describe("the language provider", () => {
  it.each([
    ["nothing", undefined, ""],
    ["its fallback", <p>frame</p>, "<p>frame</p>"],
  ])("renders %s until the stored preference and the detected language are known", async (_name, fallback, shown) => {
    let detected!: (language: Language) => void;
    const detect = () => new Promise<Language>((resolve) => (detected = resolve));
    const view = render(<LanguageProvider preference={undefined} detect={detect} fallback={fallback}><Shows /></LanguageProvider>);
    expect(view.container.innerHTML).toBe(shown);
    view.rerender(<LanguageProvider preference={null} detect={detect} fallback={fallback}><Shows /></LanguageProvider>);
    expect(view.container.innerHTML).toBe(shown);
    await act(async () => detected("zh"));
    expect(screen.getByRole("button").textContent).toBe("中文");
    view.unmount();
  });

  it("renders at once with a language detected before mounting", () => {
    const detect = vi.fn(async (): Promise<Language> => "en");
    const view = render(<LanguageProvider preference={null} detected="zh" detect={detect}><Shows /></LanguageProvider>);
    expect(screen.getByRole("button").textContent).toBe("中文");
    expect(detect).not.toHaveBeenCalled();
    view.unmount();
  });

  it("sets the document's language and restores the former one on unmount", async () => {
    document.documentElement.lang = "fr";
    const view = render(<LanguageProvider preference="zh" detect={async () => "en"}><Shows /></LanguageProvider>);
    await screen.findByText("中文");
    expect(document.documentElement.lang).toBe("zh-CN");
    await act(async () => screen.getByRole("button").click());
    expect(screen.getByRole("button").textContent).toBe("English");
    expect(document.documentElement.lang).toBe("en");
    view.unmount();
    expect(document.documentElement.lang).toBe("fr");
  });

  it("detects again on a language change or focus only while following the system", async () => {
    let answer: Language = "en";
    const detect = vi.fn(async () => answer);
    const view = render(<LanguageProvider preference={null} detect={detect}><Shows /></LanguageProvider>);
    await screen.findByText("English");
    answer = "zh";
    await act(async () => window.dispatchEvent(new Event("languagechange")));
    expect(screen.getByRole("button").textContent).toBe("中文");
    answer = "en";
    await act(async () => window.dispatchEvent(new Event("focus")));
    expect(screen.getByRole("button").textContent).toBe("English");

    view.rerender(<LanguageProvider preference="zh" detect={detect}><Shows /></LanguageProvider>);
    await screen.findByText("中文");
    const calls = detect.mock.calls.length;
    await act(async () => window.dispatchEvent(new Event("focus")));
    expect(detect.mock.calls.length).toBe(calls);
    view.unmount();
  });
});

describe("failure messages", () => {
  it.each<[unknown, Language, string]>([
    [new Refusal({ zh: "请在桌面应用中打开本地文件。", en: "Open local files in the desktop app." }), "zh", "请在桌面应用中打开本地文件。"],
    [new Refusal({ zh: "请在桌面应用中打开本地文件。", en: "Open local files in the desktop app." }), "en", "Open local files in the desktop app."],
    [Object.assign(new Error("Task gone"), { texts: { zh: "任务已不存在", en: "Task gone" } }), "zh", "任务已不存在"],
    ["Error: Storage lock unavailable", "zh", "Storage lock unavailable"],
    [new Error("Error: disk full"), "zh", "disk full"],
  ])("%s in %s", (error, language, text) => {
    expect(failure_message(error, language)).toBe(text);
  });
});
