import { useState } from "react";
import { use_language } from "../../i18n/LanguageProvider";
import { CheckIcon, CopyIcon, IconButton } from "../ui";
import { TRACE_TEXTS as T } from "./trace_texts";

// Copies `text`; says "Copied" or "Copy failed" until the text changes.
export function CopyTextButton({ text, label }: { readonly text: string; readonly label: string }) {
  const { pick_text: pick } = use_language();
  const [outcome, set_outcome] = useState<{ text: string; copied: boolean } | null>(null);
  const shown = outcome?.text === text ? outcome : null;
  const copy = () => {
    // A page without clipboard access fails like a refused write.
    Promise.resolve().then(() => navigator.clipboard.writeText(text)).then(
      () => set_outcome({ text, copied: true }),
      () => set_outcome({ text, copied: false }),
    );
  };
  return (
    <span className="trace-copy">
      <IconButton
        size="sm"
        label={shown?.copied === true ? pick(T.copied) : label}
        icon={shown?.copied === true ? <CheckIcon size={13} aria-hidden="true" /> : <CopyIcon size={13} aria-hidden="true" />}
        onClick={copy}
      />
      {shown?.copied === false && <span className="trace-copy-failed" role="alert">{pick(T.copy_failed)}</span>}
    </span>
  );
}
