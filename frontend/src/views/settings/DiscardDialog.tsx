import { use_language } from "../../i18n/LanguageProvider";
import { Button, Dialog, DialogActions } from "../ui";
import { SETTINGS_TEXTS as T, fill } from "./settings_texts";

// Why the page is about to be left: a local scan, the workbench, or another page.
export type DiscardReason = "detect" | "return" | "leave";

const WORDS = {
  detect: { action: T.discard_detect_action, button: T.discard_detect },
  return: { action: T.discard_return_action, button: T.discard_return },
  leave: { action: T.discard_leave_action, button: T.discard_leave },
} as const;

interface Props {
  readonly reason: DiscardReason;
  // A save in progress holds the discard back.
  readonly saving: boolean;
  readonly onKeep: () => void;
  readonly onDiscard: () => void;
}

export function DiscardDialog({ reason, saving, onKeep, onDiscard }: Props) {
  const { pick_text: pick } = use_language();
  const words = WORDS[reason];
  return (
    <Dialog title={pick(T.discard_title)} description={fill(pick(T.discard_body), pick(words.action))} className="settings-discard" alert onClose={onKeep}>
      <DialogActions>
        <Button className="settings-keep-editing" onClick={onKeep}>{pick(T.keep_editing)}</Button>
        <Button variant="danger" className="settings-discard-confirm" disabled={saving} onClick={onDiscard}>{pick(words.button)}</Button>
      </DialogActions>
    </Dialog>
  );
}
