import { use_language } from "../../i18n/LanguageProvider";
import { Button } from "../ui";
import { SETTINGS_TEXTS as T } from "./settings_texts";
import type { SettingsDraftState } from "./use_settings_draft";

// The draft's one status line, "Restore" and saving.
export function SettingsFooter({ state, onSave }: { state: SettingsDraftState; onSave: () => void }) {
  const { pick_text: pick } = use_language();
  const { status, unsaved, saving } = state;
  return (
    <footer className="settings-footer">
      {/* Saving or restoring disables both buttons: the focus comes here, to what it did. */}
      <p className="settings-status" tabIndex={-1} role={status?.tone === "error" ? "alert" : "status"} data-tone={status?.tone === "error" ? "error" : "plain"}>
        {status !== null ? pick(status.text) : pick(unsaved ? T.unsaved : T.all_saved)}
      </p>
      <div className="settings-footer-actions">
        <Button className="settings-restore" disabled={saving || !unsaved} onClick={() => state.restore(true)}>{pick(T.restore)}</Button>
        <Button variant="primary" className="settings-save" disabled={saving || !unsaved} onClick={onSave}>
          {pick(saving ? T.saving : T.save)}
        </Button>
      </div>
    </footer>
  );
}
