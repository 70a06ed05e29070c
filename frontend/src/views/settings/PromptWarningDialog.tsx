import { use_language } from "../../i18n/LanguageProvider";
import type { RuntimeConfig } from "../../state";
import { Button, Dialog, DialogActions } from "../ui";
import { SETTINGS_TEXTS as T, fill } from "./settings_texts";

interface Props {
  // The enabled runtimes whose arguments lack "{prompt}".
  readonly runtimes: readonly RuntimeConfig[];
  readonly onKeep: () => void;
  readonly onSave: () => void;
}

// Asked before a save stores enabled runtimes that could not start an agent:
// back to the first of them, or the save as it is.
export function PromptWarningDialog({ runtimes, onKeep, onSave }: Props) {
  const { pick_text: pick, language } = use_language();
  const names = runtimes.map((runtime) => (runtime.name.trim() === "" ? runtime.id : runtime.name)).join(language === "zh" ? "、" : ", ");
  return (
    <Dialog title={pick(T.prompt_warning_title)} description={fill(pick(T.prompt_warning_body), names)} className="settings-prompt-warning"
      onClose={onKeep}>
      <DialogActions>
        <Button className="settings-keep-editing" onClick={onKeep}>{pick(T.keep_editing)}</Button>
        <Button variant="primary" className="settings-save-anyway" onClick={onSave}>{pick(T.save_anyway)}</Button>
      </DialogActions>
    </Dialog>
  );
}
