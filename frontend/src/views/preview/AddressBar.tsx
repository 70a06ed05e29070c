import { useState, type FormEvent } from "react";
import { use_language } from "../../i18n/LanguageProvider";
import { normalize_web_link } from "../../shell/web_link";
import { IconButton, TextInput, WebPageIcon } from "../ui";
import { PREVIEW_TEXTS as T } from "./preview_texts";

interface Props {
  // The shown web page's address, which the field follows.
  readonly address?: string;
  readonly onOpenUrl: (url: string) => void;
}

// A field for any web address, opened as a web preview once it passes the link check.
export function AddressBar({ address = "", onOpenUrl }: Props) {
  const { pick_text: pick } = use_language();
  const [typed, set_typed] = useState<{ text: string; for_address: string } | null>(null);
  const [invalid, set_invalid] = useState(false);
  // Typing is kept until another page is shown.
  const text = typed !== null && typed.for_address === address ? typed.text : address;
  const submit = (event: FormEvent) => {
    event.preventDefault();
    const link = normalize_web_link(text.trim());
    if (link === null) {
      set_invalid(true);
      return;
    }
    set_typed({ text: link, for_address: address });
    onOpenUrl(link);
  };
  return (
    <form className="preview-address" onSubmit={submit} noValidate>
      <div className="preview-address-row">
        <TextInput
          type="url"
          value={text}
          placeholder={pick(T.enter_url)}
          aria-label={pick(T.enter_url)}
          aria-invalid={invalid || undefined}
          onChange={(event) => {
            set_typed({ text: event.target.value, for_address: address });
            set_invalid(false);
          }}
        />
        <IconButton type="submit" size="sm" variant="secondary" label={pick(T.open_web_preview)}
          icon={<WebPageIcon size={14} aria-hidden="true" />} disabled={text.trim() === ""} />
      </div>
      {invalid && <p className="preview-address-error" role="alert">{pick(T.invalid_address)}</p>}
    </form>
  );
}
