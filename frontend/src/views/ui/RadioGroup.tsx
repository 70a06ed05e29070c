import { RadioGroup as RadixRadioGroup } from "radix-ui";
import type { ComponentProps, KeyboardEvent } from "react";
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

export function RadioButton({ className, onKeyDown, ...rest }: ComponentProps<typeof RadixRadioGroup.Item>) {
  return <RadixRadioGroup.Item {...rest} onKeyDown={(event) => { onKeyDown?.(event); move_and_choose(event); }}
    className={class_names("ui-button", className)} data-variant="ghost" data-size="sm" />;
}

const ARROW_STEPS: Record<string, number> = { ArrowRight: 1, ArrowDown: 1, ArrowLeft: -1, ArrowUp: -1 };

// The library moves the focus a moment after the arrow's key goes down and
// chooses only if the key is still held then, so a quick press on a busy
// machine moved the focus without choosing. The arrow moves and chooses here
// at once instead, passing choices that are disabled and going round.
function move_and_choose(event: KeyboardEvent<HTMLButtonElement>) {
  const step = ARROW_STEPS[event.key];
  const group = event.currentTarget.closest('[role="radiogroup"]');
  if (step === undefined || event.defaultPrevented || group === null) return;
  const choices = [...group.querySelectorAll<HTMLButtonElement>('[role="radio"]:not(:disabled)')];
  const here = choices.indexOf(event.currentTarget);
  if (here < 0) return;
  event.preventDefault();
  const next = choices[(here + step + choices.length) % choices.length];
  next.focus();
  next.click();
}
