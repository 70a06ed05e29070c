// The settings page's draft: a working copy of the settings beside the last
// saved copy, and the texts the person types for what is stored as lists
// (launch arguments as pretty JSON, a permission profile's lists one per
// line or as JSON). A text that does not parse keeps the last good list in
// the working copy and leaves the draft unsaved until it is mended.

import { assign, type RuntimeConfig, type WorkspaceSettings } from "../state";
import { DRAFT_TEXTS } from "./draft_messages";
import { is_plain_object, own_entry } from "./own";
import { takes_prompt } from "./adapters";
import { default_permission_profile } from "./permissions";
import type { BothTexts } from "../text/both_texts";

// The appearance keys save by themselves: the draft neither holds edits of
// them nor counts their changes as unsaved.
export const APPEARANCE_KEYS = [
  "theme", "fontFamily", "language", "backgroundImage", "backgroundImageOpacity", "backgroundSurfaceOpacity",
] as const satisfies readonly (keyof WorkspaceSettings)[];

// A permission profile's list fields typed as text; `args` is JSON, the
// others one entry per line.
export type PermissionListField = "additionalDirectories" | "allowedTools" | "disallowedTools" | "args";
const JSON_FIELDS: ReadonlySet<PermissionListField> = new Set(["args"]);

export interface SettingsDraft {
  readonly settings: WorkspaceSettings;
  readonly saved: WorkspaceSettings;
  // By runtime id: the launch arguments' text.
  readonly argument_texts: ReadonlyMap<string, string>;
  // By runtime id: the texts of its permission profile's list fields.
  readonly permission_texts: ReadonlyMap<string, Readonly<Partial<Record<PermissionListField, string>>>>;
}

export const pretty_json = (value: unknown): string => JSON.stringify(value, null, 2);

export type TextListReading = { readonly list: readonly string[] } | { readonly error: "not_json" | "not_list" };

export function read_text_list(text: string): TextListReading {
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    return { error: "not_json" };
  }
  return Array.isArray(value) && value.every((item) => typeof item === "string") ? { list: value } : { error: "not_list" };
}

// One entry per line, trimmed, empty lines dropped.
export function split_lines(text: string): string[] {
  return text.split("\n").map((line) => line.trim()).filter((line) => line !== "");
}

export function argument_text_error(text: string): BothTexts | undefined {
  const reading = read_text_list(text);
  if (!("error" in reading)) return undefined;
  return reading.error === "not_json" ? DRAFT_TEXTS.arguments_not_json : DRAFT_TEXTS.arguments_not_list;
}

export function permission_text_error(field: PermissionListField, text: string): BothTexts | undefined {
  if (!JSON_FIELDS.has(field)) return undefined;
  const reading = read_text_list(text);
  if (!("error" in reading)) return undefined;
  return reading.error === "not_json" ? DRAFT_TEXTS.permission_arguments_not_json : DRAFT_TEXTS.permission_arguments_not_list;
}

// The profile the page shows for a runtime: its own, else the default one.
export function shown_profile(runtime: RuntimeConfig): Readonly<Record<string, unknown>> {
  const own = own_entry(runtime.permissions, runtime.adapter);
  if (is_plain_object(own)) return own;
  const fallback = own_entry(default_permission_profile(runtime), runtime.adapter);
  return is_plain_object(fallback) ? fallback : {};
}

// The list fields a runtime's profile has, with the texts they show.
function permission_texts_of(runtime: RuntimeConfig): Partial<Record<PermissionListField, string>> {
  const texts: Partial<Record<PermissionListField, string>> = {};
  const fallback = own_entry(default_permission_profile(runtime), runtime.adapter);
  const profile = shown_profile(runtime);
  for (const [field, initial] of Object.entries(is_plain_object(fallback) ? fallback : {})) {
    if (!Array.isArray(initial)) continue;
    const value = profile[field];
    const list = Array.isArray(value) ? (value as unknown[]) : [];
    texts[field as PermissionListField] = JSON_FIELDS.has(field as PermissionListField) ? pretty_json(list) : list.join("\n");
  }
  return texts;
}

export function draft_of(settings: WorkspaceSettings): SettingsDraft {
  return {
    settings,
    saved: settings,
    argument_texts: new Map(settings.runtimes.map((runtime) => [runtime.id, pretty_json(runtime.args ?? [])])),
    permission_texts: new Map(settings.runtimes.map((runtime) => [runtime.id, permission_texts_of(runtime)])),
  };
}

export function without_appearance(settings: WorkspaceSettings): WorkspaceSettings {
  const rest: Record<string, unknown> = { ...settings };
  for (const key of APPEARANCE_KEYS) delete rest[key];
  return rest as unknown as WorkspaceSettings;
}

// Texts of the draft that do not parse, runtime by runtime.
export function has_unparsed_text(draft: SettingsDraft): boolean {
  for (const text of draft.argument_texts.values()) if (argument_text_error(text) !== undefined) return true;
  for (const texts of draft.permission_texts.values()) {
    for (const [field, text] of Object.entries(texts)) {
      if (permission_text_error(field as PermissionListField, text) !== undefined) return true;
    }
  }
  return false;
}

export function is_draft_unsaved(draft: SettingsDraft): boolean {
  return has_unparsed_text(draft)
    || JSON.stringify(without_appearance(draft.settings)) !== JSON.stringify(without_appearance(draft.saved));
}

// Settings that changed elsewhere replace the draft only while it holds no
// edits and no save runs: edits are never lost to a change made elsewhere.
export function follow_stored_settings(draft: SettingsDraft, stored: WorkspaceSettings, saving: boolean): SettingsDraft {
  if (stored === draft.saved || saving || is_draft_unsaved(draft)) return draft;
  return draft_of(stored);
}

// Settings with the appearance values of `current` (absent where it has none).
export function with_appearance_of(settings: WorkspaceSettings, current: WorkspaceSettings): WorkspaceSettings {
  const appearance: Record<string, unknown> = {};
  for (const key of APPEARANCE_KEYS) appearance[key] = current[key];
  return assign(without_appearance(settings), appearance as Partial<WorkspaceSettings>);
}

function with_runtime(draft: SettingsDraft, id: string, change: (runtime: RuntimeConfig) => RuntimeConfig): SettingsDraft {
  let changed = false;
  const runtimes = draft.settings.runtimes.map((runtime) => {
    if (runtime.id !== id) return runtime;
    const next = change(runtime);
    changed ||= next !== runtime;
    return next;
  });
  return changed ? { ...draft, settings: assign(draft.settings, { runtimes }) } : draft;
}

export function change_settings(draft: SettingsDraft, patch: Partial<WorkspaceSettings>): SettingsDraft {
  const settings = assign(draft.settings, patch);
  return settings === draft.settings ? draft : { ...draft, settings };
}

// A field of a runtime; a new adapter brings the texts of its own profile.
export function change_runtime(draft: SettingsDraft, id: string, patch: Partial<RuntimeConfig>): SettingsDraft {
  const next = with_runtime(draft, id, (runtime) => assign(runtime, patch));
  if (patch.adapter === undefined || next === draft) return next;
  const runtime = next.settings.runtimes.find((candidate) => candidate.id === id);
  if (runtime === undefined) return next;
  const permission_texts = new Map(next.permission_texts);
  permission_texts.set(id, permission_texts_of(runtime));
  return { ...next, permission_texts };
}

export function set_argument_text(draft: SettingsDraft, id: string, text: string): SettingsDraft {
  const argument_texts = new Map(draft.argument_texts);
  argument_texts.set(id, text);
  const reading = read_text_list(text);
  const next = { ...draft, argument_texts };
  return "list" in reading ? with_runtime(next, id, (runtime) => assign(runtime, { args: reading.list })) : next;
}

function with_profile(runtime: RuntimeConfig, patch: Readonly<Record<string, unknown>>): RuntimeConfig {
  const profile = { ...shown_profile(runtime), ...patch };
  const permissions = { ...(is_plain_object(runtime.permissions) ? runtime.permissions : {}), [runtime.adapter]: profile };
  return assign(runtime, { permissions });
}

// Fields of the runtime's own profile (written whole once a field changes);
// list fields in the patch show their new texts.
export function change_permissions(draft: SettingsDraft, id: string, patch: Readonly<Record<string, unknown>>): SettingsDraft {
  const next = with_runtime(draft, id, (runtime) => with_profile(runtime, patch));
  const texts = { ...(next.permission_texts.get(id) ?? {}) };
  for (const [field, value] of Object.entries(patch)) {
    if (!(field in texts) || !Array.isArray(value)) continue;
    texts[field as PermissionListField] = JSON_FIELDS.has(field as PermissionListField) ? pretty_json(value) : (value as string[]).join("\n");
  }
  const permission_texts = new Map(next.permission_texts);
  permission_texts.set(id, texts);
  return { ...next, permission_texts };
}

export function set_permission_text(draft: SettingsDraft, id: string, field: PermissionListField, text: string): SettingsDraft {
  const permission_texts = new Map(draft.permission_texts);
  permission_texts.set(id, { ...(draft.permission_texts.get(id) ?? {}), [field]: text });
  const next = { ...draft, permission_texts };
  if (!JSON_FIELDS.has(field)) return with_runtime(next, id, (runtime) => with_profile(runtime, { [field]: split_lines(text) }));
  const reading = read_text_list(text);
  return "list" in reading ? with_runtime(next, id, (runtime) => with_profile(runtime, { [field]: reading.list })) : next;
}

// A chosen directory appended to a line list, unless it is there already.
export function add_permission_line(draft: SettingsDraft, id: string, field: PermissionListField, line: string): SettingsDraft {
  const text = draft.permission_texts.get(id)?.[field] ?? "";
  const lines = split_lines(text);
  if (lines.includes(line)) return draft;
  return set_permission_text(draft, id, field, [...lines, line].join("\n"));
}

// A runtime added to the draft, with its texts.
export function add_runtime(draft: SettingsDraft, runtime: RuntimeConfig): SettingsDraft {
  const argument_texts = new Map(draft.argument_texts);
  argument_texts.set(runtime.id, pretty_json(runtime.args));
  const permission_texts = new Map(draft.permission_texts);
  permission_texts.set(runtime.id, permission_texts_of(runtime));
  return { settings: assign(draft.settings, { runtimes: [...draft.settings.runtimes, runtime] }), saved: draft.saved, argument_texts, permission_texts };
}

// The enabled runtimes that could not start an agent because no launch
// argument carries the prompt ("{prompt}"), and that the draft made so (new,
// newly enabled, or newly without it): saving them deserves a warning, a
// runtime saved that way before does not.
export function enabled_without_prompt(draft: SettingsDraft): RuntimeConfig[] {
  const unable = (runtime: RuntimeConfig | undefined) => runtime !== undefined && runtime.enabled && !takes_prompt(runtime);
  return draft.settings.runtimes.filter((runtime) =>
    unable(runtime) && !unable(draft.saved.runtimes.find((saved) => saved.id === runtime.id)));
}
