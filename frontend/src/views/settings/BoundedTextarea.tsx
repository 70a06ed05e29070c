import { useState, type ComponentProps } from "react";
import { use_language } from "../../i18n/LanguageProvider";
import { cut_utf16 } from "../../text/cut";
import { Button, Textarea } from "../ui";

// Longer values are shown in part until asked for: a field holding megabytes
// takes the page seconds to lay out, and the settings page froze on one.
export const EDITABLE_CHARS = 100_000;
const SHOWN_CHARS = 2_000;

const oversized_texts = (length: number) => {
  const count = length.toLocaleString("en-US");
  return {
    zh: `此值有 ${count} 个字符，这里只显示开头；保存时保持原样。`,
    en: `This value has ${count} characters; only its start is shown here, and it is saved as it is.`,
  };
};
const EDIT_WHOLE = { zh: "编辑完整内容", en: "Edit the whole value" };

// A text area that edits a value of any length, showing a very long one as a
// read-only start with a button that opens all of it; nothing is cut.
export function BoundedTextarea({ value, ...rest }: ComponentProps<typeof Textarea> & { readonly value: string }) {
  const { pick_text: pick } = use_language();
  const [whole, set_whole] = useState(false);
  if (whole || value.length <= EDITABLE_CHARS) return <Textarea {...rest} value={value} />;
  return (
    <div className="settings-oversized">
      <Textarea {...rest} value={`${cut_utf16(value, SHOWN_CHARS)}…`} readOnly onChange={undefined} />
      <p className="settings-note" role="status">{pick(oversized_texts(value.length))}</p>
      <Button size="sm" onClick={() => set_whole(true)}>{pick(EDIT_WHOLE)}</Button>
    </div>
  );
}
