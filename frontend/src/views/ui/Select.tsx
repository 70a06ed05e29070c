import type { Ref, SelectHTMLAttributes } from "react";
import { ChevronDown } from "lucide-react";
import { class_names } from "./class_names";
import { use_field_control } from "./Field";
import "./ui.css";

export interface SelectProps extends SelectHTMLAttributes<HTMLSelectElement> {
  readonly ref?: Ref<HTMLSelectElement>;
}

// A choice among a few options, written as <option> children. The closed
// control is drawn by us; the open list is the platform's own, which keeps
// typeahead, arrow keys and the screen reader's listbox for free.
//   <Field label={pick(T.status)}><Select value={status} onChange={…}>{options}</Select></Field>
export function Select({ className, id, ...rest }: SelectProps) {
  const field = use_field_control(id);
  return (
    <span className="ui-select" data-disabled={rest.disabled ? "" : undefined}>
      <select {...rest} {...field} className={class_names("ui-control", "ui-select-control", className)} />
      <ChevronDown className="ui-select-chevron" aria-hidden="true" size={14} />
    </span>
  );
}
