import { Toast as RadixToast } from "radix-ui";
import { X } from "lucide-react";
import type { ReactNode } from "react";
import { class_names } from "./class_names";
import "./ui.css";

interface RegionProps {
  // The region's name for screen readers.
  readonly label: string;
  readonly children: ReactNode;
}

// Where toasts stand: the bottom right corner, newest last; F8 moves focus
// there.
//   <ToastRegion label={pick(T.notifications)}>{notices.map(…<Toast …/>)}</ToastRegion>
export function ToastRegion({ label, children }: RegionProps) {
  return (
    <RadixToast.Provider label={label} swipeDirection="right">
      {children}
      <RadixToast.Viewport className="ui-toast-region notice-toasts" label={label} />
    </RadixToast.Provider>
  );
}

interface ToastProps {
  readonly text: ReactNode;
  // An error is announced at once and drawn in the error colours.
  readonly kind?: "info" | "error";
  // One button beside the text that does something and closes the toast.
  readonly action?: { readonly label: string; readonly run: () => void };
  // The dismiss button's name.
  readonly dismissLabel: string;
  // How long it stays unless the pointer or focus rests on it.
  readonly duration: number;
  readonly onDismiss: () => void;
  readonly className?: string;
}

// One short notice; it goes by itself after `duration` or by its button.
export function Toast({ text, kind = "info", action, dismissLabel, duration, onDismiss, className }: ToastProps) {
  return (
    <RadixToast.Root className={class_names("ui-toast", className)} data-kind={kind} type={kind === "error" ? "foreground" : "background"}
      duration={duration} open onOpenChange={(open) => open || onDismiss()}>
      <RadixToast.Description className="ui-toast-text notice-text">{text}</RadixToast.Description>
      {action !== undefined && (
        <RadixToast.Action className="ui-button ui-toast-action notice-action" data-variant="secondary" data-size="sm" altText={action.label}
          onClick={action.run}>
          {action.label}
        </RadixToast.Action>
      )}
      <RadixToast.Close className="ui-button ui-icon-button ui-toast-dismiss notice-dismiss" data-variant="ghost" data-size="sm" aria-label={dismissLabel} title={dismissLabel}>
        <X size={14} aria-hidden="true" />
      </RadixToast.Close>
    </RadixToast.Root>
  );
}
