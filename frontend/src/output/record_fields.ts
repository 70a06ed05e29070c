// Reading the fields of an agent's JSON records: a field read as an object is
// a JSON object that is not a list, else nothing; read as text it is a JSON
// string, else the empty text.

import { is_json_object, type JsonObject, type JsonValue } from "../state";

export function object_field(record: JsonObject | undefined, key: string): JsonObject | undefined {
  const value = record?.[key];
  return is_json_object(value) ? value : undefined;
}

export function text_field(record: JsonObject | undefined, key: string): string {
  const value = record?.[key];
  return typeof value === "string" ? value : "";
}

export function list_field(record: JsonObject | undefined, key: string): readonly JsonValue[] | undefined {
  const value = record?.[key];
  return Array.isArray(value) ? (value as readonly JsonValue[]) : undefined;
}

export function integer_field(record: JsonObject | undefined, key: string): number | undefined {
  const value = record?.[key];
  return typeof value === "number" && Number.isInteger(value) ? value : undefined;
}

export function is_text(value: unknown): value is string {
  return typeof value === "string";
}
