import { useEffect, useRef } from "react";
import { use_language } from "../../i18n/LanguageProvider";
import { Button, scroll_within } from "../ui";
import { TASK_VIEW_TEXTS as T } from "./task_texts";

// An action's failure where the action was started, until dismissed.
export function InlineError({ text, onDismiss }: { text: string; onDismiss?: () => void }) {
  const { pick_text: pick } = use_language();
  const shown = useRef<HTMLDivElement>(null);
  // In a dialog that scrolls, the error comes in at the form's foot, under the buttons that stick there,
  // where the person who pressed one saw nothing happen: it is brought into sight above them.
  useEffect(() => {
    const dialog = shown.current?.closest<HTMLElement>(".ui-dialog");
    if (shown.current && dialog) scroll_within(dialog, shown.current);
  }, [text]);
  if (text === "") return null;
  return (
    <div className="inline-error" role="alert" ref={shown}>
      <span>{text}</span>
      {onDismiss !== undefined && <Button size="sm" variant="ghost" onClick={onDismiss}>{pick(T.dismiss)}</Button>}
    </div>
  );
}
