import { Dialog as RadixDialog } from "radix-ui";
import { useState, type ReactNode } from "react";
import { class_names } from "./class_names";
import { control_near, landing_in, move_focus } from "./focus";
import "./ui.css";

interface Props {
  readonly title: string;
  readonly description?: string;
  // Hides the title and description from sight, not from screen readers.
  readonly hiddenHeading?: boolean;
  // A dialog that asks to confirm what cannot be undone, read out at once.
  readonly alert?: boolean;
  readonly className?: string;
  readonly onClose: () => void;
  readonly children: ReactNode;
}

// A modal dialog, shown while it is rendered: a labelled box over a scrim,
// closed by Escape or a press on the scrim; focus stays inside and goes back
// where it was when it closes.
//   {open && <Dialog title={pick(T.delete_task)} onClose={close}>…<DialogActions>…</DialogActions></Dialog>}
export function Dialog({ title, description, hiddenHeading, alert, className, onClose, children }: Props) {
  const heading = hiddenHeading ? "ui-visually-hidden" : undefined;
  // The dialog has no trigger of its own: the focus goes back to what held
  // it, or, when that went with what the dialog did (a task deleted, a first
  // agent created), into what holds its place now.
  const [before] = useState(() => (document.activeElement instanceof HTMLElement ? document.activeElement : null));
  const [around] = useState(() => ancestors(before));
  return (
    <RadixDialog.Root open onOpenChange={(open) => open || onClose()}>
      <RadixDialog.Portal>
        <RadixDialog.Overlay className="ui-scrim" />
        <RadixDialog.Content
          className={class_names("ui-dialog", "dialog", className)}
          {...(alert === true ? { role: "alertdialog" } : {})}
          {...(description === undefined ? { "aria-describedby": undefined } : {})}
          onCloseAutoFocus={(event) => {
            event.preventDefault();
            // What the dialog's action opened may have taken the focus already.
            const now = document.activeElement;
            if (now !== null && now !== document.body && now.isConnected) return;
            if (before?.isConnected) {
              before.focus();
              if (document.activeElement === before) return;
              // What the dialog did disabled it (the last member allowed was
              // added): the control nearest it takes the focus instead.
              if (before.parentElement !== null && move_focus(control_near(before.parentElement, before))) return;
            }
            const place = around.find((element) => element.isConnected);
            if (place !== undefined) move_focus(landing_in(place));
          }}
        >
          <RadixDialog.Title className={class_names("ui-dialog-title", "dialog-title", heading)}>{title}</RadixDialog.Title>
          {description !== undefined && (
            <RadixDialog.Description className={class_names("ui-dialog-description", "dialog-description", heading)}>{description}</RadixDialog.Description>
          )}
          {children}
        </RadixDialog.Content>
      </RadixDialog.Portal>
    </RadixDialog.Root>
  );
}

function ancestors(element: Element | null): Element[] {
  const found: Element[] = [];
  for (let at = element?.parentElement ?? null; at !== null && at !== document.body; at = at.parentElement) found.push(at);
  return found;
}

// The row of a dialog's buttons, the default one last.
export function DialogActions({ className, children }: { className?: string; children: ReactNode }) {
  return <div className={class_names("ui-dialog-actions", "dialog-actions", className)}>{children}</div>;
}
