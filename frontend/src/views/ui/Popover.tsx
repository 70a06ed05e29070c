import { Popover as RadixPopover } from "radix-ui";
import type { ComponentProps } from "react";
import { class_names } from "./class_names";
import "./ui.css";

// A panel of controls opened from a button, closed by Escape or a press
// outside; focus moves in and returns to the button.
//   <Popover open={open} onOpenChange={set_open}>
//     <PopoverTrigger asChild><Button>{label}</Button></PopoverTrigger>
//     <PopoverContent aria-label={pick(T.recipients)}>…</PopoverContent>
//   </Popover>
export const Popover = RadixPopover.Root;
export const PopoverTrigger = RadixPopover.Trigger;
export const PopoverAnchor = RadixPopover.Anchor;
export const PopoverClose = RadixPopover.Close;

export function PopoverContent({ className, sideOffset = 6, align = "start", ...rest }: ComponentProps<typeof RadixPopover.Content>) {
  return (
    <RadixPopover.Portal>
      <RadixPopover.Content {...rest} sideOffset={sideOffset} align={align} className={class_names("ui-popover", className)} />
    </RadixPopover.Portal>
  );
}
