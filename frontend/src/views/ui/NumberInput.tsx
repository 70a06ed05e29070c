import { useRef, type InputHTMLAttributes, type Ref } from "react";
import { ChevronDown, ChevronUp } from "lucide-react";
import { class_names } from "./class_names";
import { use_field_control } from "./Field";
import "./ui.css";

export interface NumberInputProps extends Omit<InputHTMLAttributes<HTMLInputElement>, "type"> {
  readonly ref?: Ref<HTMLInputElement>;
}

// A field for a whole number within `min` and `max`. The engine's spin
// arrows are replaced by two steps drawn as the other controls are; the
// arrow keys step the field as before, so the steps take no place in the
// tab order, and a step keeps the focus where it was.
//   <Field label={pick(T.count)}><NumberInput min={1} max={8} value={…} onChange={…} /></Field>
export function NumberInput({ className, id, ref, ...rest }: NumberInputProps) {
  const field = use_field_control(id);
  const input = useRef<HTMLInputElement | null>(null);
  const keep = (element: HTMLInputElement | null) => {
    input.current = element;
    if (typeof ref === "function") ref(element);
    else if (ref) ref.current = element;
  };
  // As the engine's own arrows do: the new value reaches onChange as typing would.
  const step = (up: boolean) => {
    const element = input.current;
    if (element === null || element.disabled || element.readOnly) return;
    const before = element.value;
    if (up) element.stepUp();
    else element.stepDown();
    if (element.value !== before) element.dispatchEvent(new Event("input", { bubbles: true }));
  };
  const still = rest.disabled === true || rest.readOnly === true;
  return (
    <span className="ui-number" data-disabled={rest.disabled ? "" : undefined}>
      <input {...rest} {...field} ref={keep} type="number" className={class_names("ui-control", "ui-number-control", className)} />
      <span className="ui-number-steps" aria-hidden="true">
        {([[true, ChevronUp], [false, ChevronDown]] as const).map(([up, Icon]) => (
          <button key={String(up)} type="button" tabIndex={-1} className="ui-number-step" disabled={still}
            onMouseDown={(event) => event.preventDefault()} onClick={() => step(up)}>
            <Icon size={12} />
          </button>
        ))}
      </span>
    </span>
  );
}
