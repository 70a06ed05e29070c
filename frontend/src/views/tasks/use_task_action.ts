import { useCallback, useRef, useState } from "react";
import { use_language } from "../../i18n/LanguageProvider";

export interface TaskAction {
  readonly busy: boolean;
  // The last failure, shown until dismissed, the next action, or a later
  // edit's save (see `apply`).
  readonly error: string;
  // Runs the action unless one is running already; true once it succeeded.
  readonly run: (action: () => Promise<unknown>) => Promise<boolean>;
  // Runs an edit even while another is saving: a field's edit reaches the
  // store at once and composes with the one before, so a choice the person
  // already sees taken is never dropped. The store saves the whole workspace
  // and keeps an edit whose save failed, so once an edit made after a failed
  // one is saved, so is the failed one's value: its failure no longer holds.
  readonly apply: (action: () => Promise<unknown>) => Promise<boolean>;
  readonly dismiss: () => void;
}

// One action at a time for a panel or dialog: a second click while one runs
// is ignored (the ref sees it at once, before React re-renders).
export function use_task_action(): TaskAction {
  const { failure_message } = use_language();
  const running = useRef(false);
  const pending = useRef(0);
  const [busy, set_busy] = useState(false);
  const edits = useRef(0);
  // The edit whose failure is shown, by the order edits began; null for none
  // or for another action's failure.
  const failed_edit = useRef<number | null>(null);
  const [error, set_error] = useState("");
  const perform = useCallback(async (action: () => Promise<unknown>, edit: number | null = null) => {
    pending.current += 1;
    set_busy(true);
    set_error("");
    failed_edit.current = null;
    try {
      await action();
      if (edit !== null && failed_edit.current !== null && failed_edit.current < edit) {
        failed_edit.current = null;
        set_error("");
      }
      return true;
    } catch (failure) {
      set_error(failure_message(failure));
      failed_edit.current = edit;
      return false;
    } finally {
      pending.current -= 1;
      set_busy(pending.current > 0);
    }
  }, [failure_message]);
  const run = useCallback(async (action: () => Promise<unknown>) => {
    if (running.current) return false;
    running.current = true;
    try {
      return await perform(action);
    } finally {
      running.current = false;
    }
  }, [perform]);
  const apply = useCallback((action: () => Promise<unknown>) => perform(action, (edits.current += 1)), [perform]);
  const dismiss = useCallback(() => set_error(""), []);
  return { busy, error, run, apply, dismiss };
}
