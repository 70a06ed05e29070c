import { createContext, useContext, useId, type InputHTMLAttributes, type ReactNode, type Ref, type TextareaHTMLAttributes } from "react";
import { class_names } from "./class_names";
import "./ui.css";

interface FieldIds {
  readonly control: string;
  readonly error: string | undefined;
  readonly hint: string | undefined;
}

const FieldContext = createContext<FieldIds | null>(null);

// The id, description and validity a control inside a Field takes.
export function use_field_control(id: string | undefined): {
  id: string | undefined;
  "aria-describedby"?: string;
  "aria-invalid"?: true;
} {
  const field = useContext(FieldContext);
  if (field === null) return { id };
  const described = [field.hint, field.error].filter(Boolean).join(" ");
  return {
    id: id ?? field.control,
    ...(described !== "" ? { "aria-describedby": described } : {}),
    ...(field.error !== undefined ? { "aria-invalid": true } : {}),
  };
}

interface FieldProps {
  readonly label: ReactNode;
  // Shown under the control, tied to it for screen readers.
  readonly hint?: ReactNode;
  readonly error?: ReactNode;
  readonly className?: string;
  readonly children: ReactNode;
}

// A labelled control with an optional hint and error below it; the control
// inside (TextInput, Textarea, Select, DateInput) takes its id from here.
//   <Field label={pick(T.title)} error={error}><TextInput value={title} onChange={…} /></Field>
export function Field({ label, hint, error, className, children }: FieldProps) {
  const base = useId();
  const has_error = error !== undefined && error !== null && error !== false && error !== "";
  const ids: FieldIds = {
    control: `${base}-control`,
    hint: hint !== undefined ? `${base}-hint` : undefined,
    error: has_error ? `${base}-error` : undefined,
  };
  return (
    <div className={class_names("ui-field", className)}>
      <label className="ui-field-label" htmlFor={ids.control}>{label}</label>
      <FieldContext.Provider value={ids}>{children}</FieldContext.Provider>
      {ids.hint !== undefined && <span id={ids.hint} className="ui-field-hint">{hint}</span>}
      {ids.error !== undefined && <span id={ids.error} className="ui-field-error" role="alert">{error}</span>}
    </div>
  );
}

export interface TextInputProps extends InputHTMLAttributes<HTMLInputElement> {
  readonly ref?: Ref<HTMLInputElement>;
}

// A one-line text field.
//   <TextInput aria-label={pick(T.search)} value={query} onChange={(event) => set_query(event.target.value)} />
export function TextInput({ className, id, type = "text", ...rest }: TextInputProps) {
  const field = use_field_control(id);
  return <input {...rest} {...field} type={type} className={class_names("ui-control", "ui-text-input", className)} />;
}

export interface TextareaProps extends TextareaHTMLAttributes<HTMLTextAreaElement> {
  readonly ref?: Ref<HTMLTextAreaElement>;
}

// A text field of several lines.
//   <Textarea rows={4} value={notes} onChange={(event) => set_notes(event.target.value)} />
export function Textarea({ className, id, ...rest }: TextareaProps) {
  const field = use_field_control(id);
  return <textarea {...rest} {...field} className={class_names("ui-control", "ui-textarea", className)} />;
}
