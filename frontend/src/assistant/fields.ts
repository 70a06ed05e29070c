// The checks every field of a reply passes: objects with known keys only,
// bounded texts without control characters (stored trimmed), calendar dates
// and the identifier rule. A failure throws the refusal of its message.

import type { BothTexts } from "../text/both_texts";
import { FIELD_TEXTS, invalid_record, labelled, refuse_assistant } from "./messages";

export const TEXT_LIMIT = 20_000;

// Tab, line feed and carriage return are the only control characters allowed;
// half of a character (a surrogate without its partner) is no text either: the
// workspace that held it could no longer be saved.
const FORBIDDEN = /[\u0000-\u0008\u000B\u000C\u000E-\u001F]|[\uD800-\uDBFF](?![\uDC00-\uDFFF])|(?:^|[^\uD800-\uDBFF])[\uDC00-\uDFFF]/;
const IDENTIFIER = /^[A-Za-z0-9_-]{1,128}$/;
const DATE_FORM = /^(\d{4})-(\d{2})-(\d{2})$/;

export type Fields = Readonly<Record<string, unknown>>;

// A field's name, or what makes it when a message needs it (a numbered name
// is made only for a failure).
export type Label = BothTexts | (() => BothTexts);

const named = (label: Label): BothTexts => (typeof label === "function" ? label() : label);

export function is_record(value: unknown): value is Fields {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

// Own keys only: a key named like a prototype member is just another key.
export function has_key(record: Fields, key: string): boolean {
  return Object.hasOwn(record, key);
}

export function field(record: Fields, key: string): unknown {
  return Object.hasOwn(record, key) ? record[key] : undefined;
}

export function checked_record(value: unknown, allowed: ReadonlySet<string>, label: Label): Fields {
  if (!is_record(value)) refuse_assistant(invalid_record(named(label)));
  for (const key of Object.keys(value)) {
    if (!allowed.has(key)) refuse_assistant(labelled(named(label), FIELD_TEXTS.unknown_fields));
  }
  return value;
}

// Whether texts need a scan for control characters and halves of characters.
// A text parsed from JSON holds one only where the JSON escaped it, so a reply
// whose JSON has no such escape (nor anything that looks like one) spares
// every text its scan.
export type ControlScan = "scan" | "skip";

export function control_scan_for(json: string): ControlScan {
  return /\\(?:u00|u[dD]|b|f)/.test(json) ? "scan" : "skip";
}

export function is_valid_text(value: unknown, scan: ControlScan = "scan"): value is string {
  return typeof value === "string" && value.length <= TEXT_LIMIT && (scan === "skip" || !FORBIDDEN.test(value));
}

export function text_field(value: unknown, label: Label, required: boolean, scan: ControlScan = "scan"): string {
  if (!is_valid_text(value, scan)) refuse_assistant(labelled(named(label), FIELD_TEXTS.not_text));
  const text = value.trim();
  if (required && text === "") refuse_assistant(labelled(named(label), FIELD_TEXTS.empty));
  return text;
}

function days_in_month(year: number, month: number): number {
  if (month === 2) return (year % 4 === 0 && year % 100 !== 0) || year % 400 === 0 ? 29 : 28;
  return [4, 6, 9, 11].includes(month) ? 30 : 31;
}

// Empty, or a real day from 0001-01-01 on in the proleptic Gregorian calendar.
export function date_field(value: unknown, label: Label, scan: ControlScan = "scan"): string {
  const text = text_field(value, label, false, scan);
  if (text === "") return text;
  const parts = DATE_FORM.exec(text);
  if (parts === null) refuse_assistant(labelled(named(label), FIELD_TEXTS.date_form));
  const [year, month, day] = [Number(parts[1]), Number(parts[2]), Number(parts[3])];
  if (year < 1 || month < 1 || month > 12 || day < 1 || day > days_in_month(year, month)) {
    refuse_assistant(labelled(named(label), FIELD_TEXTS.date_unreal));
  }
  return text;
}

export function is_identifier(value: unknown): value is string {
  return typeof value === "string" && IDENTIFIER.test(value);
}
