// The window's keyboard shortcuts: Control (or Command) with K, N or ",".
// One table holds them; the title bar, the palette and the sidebar show
// their labels from it.

export type ShortcutAction = "toggle_palette" | "new_task" | "open_settings";

export const SHORTCUTS: readonly { readonly key: string; readonly action: ShortcutAction; readonly label: string }[] = [
  { key: "k", action: "toggle_palette", label: "Ctrl K" },
  { key: "n", action: "new_task", label: "Ctrl N" },
  { key: ",", action: "open_settings", label: "Ctrl ," },
];

export function shortcut_label(action: ShortcutAction): string {
  return SHORTCUTS.find((shortcut) => shortcut.action === action)?.label ?? "";
}

export interface ShortcutKey {
  readonly key: string;
  readonly ctrlKey: boolean;
  readonly metaKey: boolean;
  readonly isComposing?: boolean;
}

export interface ShortcutContext {
  readonly loaded: boolean;
  readonly settings_shown: boolean;
  readonly setup_shown: boolean;
  // The task edit or delete dialog.
  readonly task_dialog_open: boolean;
}

// null: not ours, the key goes on. Otherwise the key is swallowed and the
// action, if any, runs.
export function shortcut_for(key: ShortcutKey, context: ShortcutContext): { action: ShortcutAction | null } | null {
  if (!(key.ctrlKey || key.metaKey) || key.isComposing === true || !context.loaded) return null;
  const shortcut = SHORTCUTS.find((candidate) => candidate.key === key.key.toLowerCase());
  if (shortcut === undefined) return null;
  if (context.task_dialog_open || context.setup_shown) return { action: null };
  if (shortcut.action === "new_task" && context.settings_shown) return { action: null };
  if (shortcut.action === "open_settings" && context.settings_shown) return { action: null };
  return { action: shortcut.action };
}
