import { Switch as RadixSwitch } from "radix-ui";
import type { ComponentProps } from "react";
import { class_names } from "./class_names";
import { use_field_control } from "./Field";
import "./switch.css";

// An on/off control that applies at once: Space or a click flips it, and
// screen readers hear a switch with its state.
//   <Switch checked={enabled} onCheckedChange={set_enabled} aria-label={pick(T.enabled)} />
export function Switch({ className, id, ...rest }: ComponentProps<typeof RadixSwitch.Root>) {
  const field = use_field_control(id);
  return (
    <RadixSwitch.Root {...rest} {...field} className={class_names("ui-switch", className)}>
      <RadixSwitch.Thumb className="ui-switch-thumb" />
    </RadixSwitch.Root>
  );
}
