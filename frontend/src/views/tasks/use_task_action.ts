import { useCallback, useRef, useState } from "react";
import { use_language } from "../../i18n/LanguageProvider";

export interface TaskAction {
  readonly busy: boolean;
  // The last failure, shown until dismissed or the next action.
  readonly error: string;
  // Runs the action unless one is running already; true once it succeeded.
  readonly run: (action: () => Promise<unknown>) => Promise<boolean>;
  // Runs an edit even while another is saving: a field's edit reaches the
  // store at once and composes with the one before, so a choice the person
  // already sees taken is never dropped.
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
  const [error, set_error] = useState("");
  const perform = useCallback(async (action: () => Promise<unknown>) => {
    pending.current += 1;
    set_busy(true);
    set_error("");
    try {
      await action();
      return true;
    } catch (failure) {
      set_error(failure_message(failure));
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
  const dismiss = useCallback(() => set_error(""), []);
  return { busy, error, run, apply: perform, dismiss };
}
