import { useCallback, useEffect, useRef, useState } from "react";
import { save_settings } from "../../discovery/settings_save";
import { use_language } from "../../i18n/LanguageProvider";
import { validate_settings_draft, type DraftFailure } from "../../runtimes/draft_validation";
import { draft_of, follow_stored_settings, is_draft_unsaved, type SettingsDraft } from "../../runtimes/settings_draft";
import type { Update, WorkspaceSettings } from "../../state";
import type { BothTexts } from "../../text/both_texts";
import { SETTINGS_TEXTS as T } from "./settings_texts";

export interface SettingsStatus {
  // "saved" tells of the saved copy ("Settings saved", "Restored"): true only
  // until the draft holds edits again.
  readonly tone: "plain" | "saved" | "error";
  readonly text: BothTexts;
}

export interface SettingsDraftState {
  readonly draft: SettingsDraft;
  readonly unsaved: boolean;
  readonly saving: boolean;
  // The footer's line: the last message, unless it told of a saved copy the
  // draft has since left.
  readonly status: SettingsStatus | null;
  readonly edit: (change: (draft: SettingsDraft) => SettingsDraft) => void;
  readonly set_status: (status: SettingsStatus | null) => void;
  // Validates, then saves; a refusal is shown and handed to `on_refused`.
  readonly save: (on_refused: (failure: DraftFailure) => void) => Promise<void>;
  // Back to the saved copy.
  readonly restore: (announce: boolean) => void;
}

const without_final_mark = (text: string) => text.replace(/[.。]$/u, "");

// The page's draft over the stored settings: replaced by them while it holds
// no edits and no save runs; saved as a whole.
export function use_settings_page_draft(stored: WorkspaceSettings, update: Update): SettingsDraftState {
  const { failure_message } = use_language();
  const [held, set_draft] = useState(() => draft_of(stored));
  const [saving, set_saving] = useState(false);
  const [status, set_status] = useState<SettingsStatus | null>(null);
  const draft = follow_stored_settings(held, stored, saving);
  if (draft !== held) set_draft(draft);
  const unsaved = is_draft_unsaved(draft);
  const shown_status = status?.tone === "saved" && unsaved ? null : status;

  const latest = useRef({ draft, saving });
  latest.current = { draft, saving };
  const edit = useCallback((change: (draft: SettingsDraft) => SettingsDraft) => set_draft((current) => change(current)), []);

  const save = useCallback(async (on_refused: (failure: DraftFailure) => void) => {
    const { draft: sent, saving: busy } = latest.current;
    if (busy) return;
    const failure = validate_settings_draft(sent);
    if (failure !== undefined) {
      set_status({ tone: "error", text: failure.message });
      on_refused(failure);
      return;
    }
    set_saving(true);
    latest.current = { ...latest.current, saving: true };
    set_status(null);
    try {
      await save_settings(update, sent.settings);
      set_draft((current) => ({ ...current, saved: sent.settings }));
      set_status({ tone: "saved", text: T.saved });
    } catch (error) {
      const message = without_final_mark(failure_message(error));
      set_status({ tone: "error", text: { zh: T.save_failed.zh.replace("{}", message), en: T.save_failed.en.replace("{}", message) } });
    } finally {
      set_saving(false);
    }
  }, [update, failure_message]);

  const restore = useCallback((announce: boolean) => {
    if (latest.current.saving) return;
    set_draft((current) => draft_of(current.saved));
    set_status(announce ? { tone: "saved", text: T.restored } : null);
  }, []);

  // The window asks before it unloads edits.
  useEffect(() => {
    if (!unsaved) return;
    const ask = (event: BeforeUnloadEvent) => {
      event.preventDefault();
      event.returnValue = "";
    };
    window.addEventListener("beforeunload", ask);
    return () => window.removeEventListener("beforeunload", ask);
  }, [unsaved]);

  return { draft, unsaved, saving, status: shown_status, edit, set_status, save, restore };
}
