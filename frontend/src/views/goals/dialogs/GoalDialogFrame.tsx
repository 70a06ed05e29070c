import type { ReactNode } from "react";
import { use_language } from "../../../i18n/LanguageProvider";
import { InlineError } from "../../tasks/InlineError";
import type { TaskAction } from "../../tasks/use_task_action";
import { Button, Dialog, DialogActions } from "../../ui";
import { GOAL_VIEW_TEXTS as T } from "../goal_texts";

interface Props {
  readonly title: string;
  readonly className: string;
  readonly action: TaskAction;
  // The save button's text when it is not "Save".
  readonly submit?: string;
  // Further actions beside Cancel and the save.
  readonly extra?: ReactNode;
  readonly onSubmit: () => void;
  readonly onClose: () => void;
  readonly children: ReactNode;
}

// One goal dialog: its fields, the refusal of its last save where it was
// made (the input kept), "Cancel" and the save ("Saving…" while it runs).
export function GoalDialogFrame({ title, className, action, submit, extra, onSubmit, onClose, children }: Props) {
  const { pick_text: pick } = use_language();
  return (
    <Dialog title={title} className={`goal-dialog ${className}`} onClose={onClose}>
      <form className="dialog-form" onSubmit={(event) => {
        event.preventDefault();
        onSubmit();
      }}>
        {children}
        <InlineError text={action.error} onDismiss={action.dismiss} />
        <DialogActions>
          <Button onClick={onClose}>{pick(T.cancel)}</Button>
          {extra}
          <Button type="submit" variant="primary" disabled={action.busy}>{action.busy ? pick(T.saving) : submit ?? pick(T.save)}</Button>
        </DialogActions>
      </form>
    </Dialog>
  );
}
