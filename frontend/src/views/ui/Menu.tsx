import { DropdownMenu } from "radix-ui";
import type { ComponentProps } from "react";
import { class_names } from "./class_names";
import "./ui.css";

// A menu of commands opened from a button: arrow keys, typeahead, Escape
// and focus return come with it.
//   <Menu>
//     <MenuTrigger asChild><IconButton label={pick(T.more)} icon={<Ellipsis />} /></MenuTrigger>
//     <MenuContent><MenuItem onSelect={rename}>{pick(T.rename)}</MenuItem></MenuContent>
//   </Menu>
export const Menu = DropdownMenu.Root;
export const MenuTrigger = DropdownMenu.Trigger;
export const MenuGroup = DropdownMenu.Group;
export const MenuRadioGroup = DropdownMenu.RadioGroup;

export function MenuContent({ className, sideOffset = 4, align = "start", ...rest }: ComponentProps<typeof DropdownMenu.Content>) {
  return (
    <DropdownMenu.Portal>
      <DropdownMenu.Content {...rest} sideOffset={sideOffset} align={align} className={class_names("ui-menu", className)} />
    </DropdownMenu.Portal>
  );
}

export function MenuItem({ className, ...rest }: ComponentProps<typeof DropdownMenu.Item>) {
  return <DropdownMenu.Item {...rest} className={class_names("ui-menu-item", className)} />;
}

export function MenuCheckboxItem({ className, children, ...rest }: ComponentProps<typeof DropdownMenu.CheckboxItem>) {
  return (
    <DropdownMenu.CheckboxItem {...rest} className={class_names("ui-menu-item", className)}>
      <span className="ui-menu-check" aria-hidden="true" />
      {children}
    </DropdownMenu.CheckboxItem>
  );
}

export function MenuRadioItem({ className, children, ...rest }: ComponentProps<typeof DropdownMenu.RadioItem>) {
  return (
    <DropdownMenu.RadioItem {...rest} className={class_names("ui-menu-item", className)}>
      <span className="ui-menu-check" aria-hidden="true" />
      {children}
    </DropdownMenu.RadioItem>
  );
}

export function MenuLabel({ className, ...rest }: ComponentProps<typeof DropdownMenu.Label>) {
  return <DropdownMenu.Label {...rest} className={class_names("ui-menu-label", className)} />;
}

export function MenuSeparator({ className, ...rest }: ComponentProps<typeof DropdownMenu.Separator>) {
  return <DropdownMenu.Separator {...rest} className={class_names("ui-menu-separator", className)} />;
}
