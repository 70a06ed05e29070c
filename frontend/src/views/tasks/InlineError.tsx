import { use_language } from "../../i18n/LanguageProvider";
import { Button } from "../ui";
import { TASK_VIEW_TEXTS as T } from "./task_texts";

// An action's failure where the action was started, until dismissed.
export function InlineError({ text, onDismiss }: { text: string; onDismiss?: () => void }) {
  const { pick_text: pick } = use_language();
  if (text === "") return null;
  return (
    <div className="inline-error" role="alert">
      <span>{text}</span>
      {onDismiss !== undefined && <Button size="sm" variant="ghost" onClick={onDismiss}>{pick(T.dismiss)}</Button>}
    </div>
  );
}
