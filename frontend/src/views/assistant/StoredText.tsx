import { useEffect, useRef, useState } from "react";
import { Textarea, TextInput } from "../ui";

interface Props {
  readonly name: string;
  readonly value: string;
  readonly multiline?: boolean;
  readonly disabled?: boolean;
  readonly "aria-label"?: string;
  // Stores the text; typing is drawn at once and stored a moment later.
  readonly onStore: (value: string) => void;
}

const STORE_AFTER_MS = 250;

// A text field over a stored value: what is typed shows at once and reaches
// the store a moment after the last keystroke (at once on blur); a change of
// the stored value from elsewhere shows unless an edit is on its way.
export function StoredText({ name, value, multiline = false, disabled, onStore, ...rest }: Props) {
  const [text, set_text] = useState(value);
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const latest = useRef({ text, onStore });
  latest.current = { text, onStore };
  useEffect(() => {
    if (timer.current === undefined) set_text(value);
  }, [value]);
  const flush = () => {
    if (timer.current === undefined) return;
    clearTimeout(timer.current);
    timer.current = undefined;
    latest.current.onStore(latest.current.text);
  };
  useEffect(() => () => flush(), []);
  const change = (next: string) => {
    set_text(next);
    latest.current.text = next;
    clearTimeout(timer.current);
    timer.current = setTimeout(flush, STORE_AFTER_MS);
  };
  const common = { name, disabled, value: text, onBlur: flush, "aria-label": rest["aria-label"] };
  return multiline
    ? <Textarea {...common} rows={2} onChange={(event) => change(event.target.value)} />
    : <TextInput {...common} onChange={(event) => change(event.target.value)} />;
}
