import { useState, type ReactNode } from "react";
import { use_language } from "../../i18n/LanguageProvider";
import { Button } from "../ui";

const texts = {
  code: { zh: "代码", en: "Code" },
  copy_code: { zh: "复制代码", en: "Copy code" },
  copied: { zh: "已复制", en: "Copied" },
  copy: { zh: "复制", en: "Copy" },
  code_block: { zh: " 代码块", en: " code block" },
  copy_failed: { zh: "复制失败。请手动选中代码复制。", en: "Copy failed. Select the code to copy it manually." },
};

interface HastLike {
  readonly type: string;
  readonly value?: string;
  readonly tagName?: string;
  readonly properties?: { readonly className?: unknown };
  readonly children?: readonly HastLike[];
}

function text_of(node: HastLike): string {
  return node.value ?? (node.children ?? []).map(text_of).join("");
}

function language_of(code: HastLike | undefined): string {
  const classes = code?.properties?.className;
  const names = Array.isArray(classes) ? classes : [];
  const language = names.find((name): name is string => typeof name === "string" && name.startsWith("language-"));
  return language === undefined ? "" : language.slice("language-".length);
}

// A fenced or indented code block with its language and a copy button.
export function CodeBlock({ node, children }: { readonly node?: HastLike; readonly children?: ReactNode }) {
  const { pick_text: pick } = use_language();
  const [copied, set_copied] = useState<string | null>(null);
  const [failed, set_failed] = useState(false);
  const code = node?.children?.find((child) => child.tagName === "code");
  const text = code === undefined ? "" : text_of(code);
  const language = language_of(code) || pick(texts.code);

  const copy = () => {
    set_failed(false);
    // A page without clipboard access fails like a refused write.
    Promise.resolve().then(() => navigator.clipboard.writeText(text)).then(
      () => set_copied(text),
      () => set_failed(true),
    );
  };
  return (
    <div className="code-block">
      <div className="code-block-toolbar">
        <span className="code-block-language">{language}</span>
        <Button size="sm" variant="ghost" aria-label={pick(texts.copy_code)} onClick={copy}>
          {pick(copied === text ? texts.copied : texts.copy)}
        </Button>
      </div>
      <pre tabIndex={0} aria-label={language + pick(texts.code_block)}>{children}</pre>
      {failed && <p className="code-block-failure" role="alert">{pick(texts.copy_failed)}</p>}
    </div>
  );
}
