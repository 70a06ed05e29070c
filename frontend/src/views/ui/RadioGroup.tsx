import { RadioGroup as RadixRadioGroup } from "radix-ui";
import type { ComponentProps } from "react";
import { class_names } from "./class_names";
import "./ui.css";

// One choice among a few, drawn as small buttons: the group is one stop of
// Tab, at the chosen one, and arrow keys move along the choices and choose,
// as radio buttons do.
//   <RadioGroup aria-label={pick(T.recipients)} value={chosen} onValueChange={choose}>
//     <RadioButton value="all">{pick(T.all_members)}</RadioButton>
//   </RadioGroup>
export function RadioGroup({ className, ...rest }: ComponentProps<typeof RadixRadioGroup.Root>) {
  return <RadixRadioGroup.Root loop {...rest} className={class_names("ui-radio-group", className)} />;
}

export function RadioButton({ className, ...rest }: ComponentProps<typeof RadixRadioGroup.Item>) {
  return <RadixRadioGroup.Item {...rest} className={class_names("ui-button", className)} data-variant="ghost" data-size="sm" />;
}
