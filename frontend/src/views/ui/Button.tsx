import type { ButtonHTMLAttributes, ReactNode, Ref } from "react";
import { class_names } from "./class_names";
import "./ui.css";

// "link" reads as a link in running text (a name that opens what it names).
export type ButtonVariant = "primary" | "secondary" | "ghost" | "danger" | "link";
export type ButtonSize = "sm" | "md";

export interface ButtonProps extends ButtonHTMLAttributes<HTMLButtonElement> {
  readonly variant?: ButtonVariant;
  readonly size?: ButtonSize;
  readonly ref?: Ref<HTMLButtonElement>;
}

// A push button of the page; `type` is "button" unless a form asks for submit.
//   <Button variant="primary" onClick={save}>{pick(T.save)}</Button>
export function Button({ variant = "secondary", size = "md", className, type = "button", ...rest }: ButtonProps) {
  return <button {...rest} type={type} className={class_names("ui-button", className)} data-variant={variant} data-size={size} />;
}

export interface IconButtonProps extends Omit<ButtonProps, "children" | "aria-label"> {
  // The accessible name, also shown as the pointer's hint.
  readonly label: string;
  readonly icon: ReactNode;
}

// A button that shows only an icon; `label` names it for screen readers and
// is its hint on hover.
//   <IconButton label={pick(T.close)} icon={<X />} onClick={close} />
export function IconButton({ label, icon, className, variant = "ghost", title, ...rest }: IconButtonProps) {
  return (
    <Button {...rest} variant={variant} aria-label={label} title={title ?? label} className={class_names("ui-icon-button", className)}>
      {icon}
    </Button>
  );
}
