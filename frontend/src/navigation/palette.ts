// The command palette's entries for a page and a query: the actions, then
// the tasks (not on the settings page), each matched case-insensitively.
import type { TaskRecord } from "../state";
import { listed_tasks } from "./task_list";
import { shortcut_label, type ShortcutAction } from "./shortcuts";
import { type BothTexts, type Language, pick_text } from "../text/both_texts";

export type PaletteAction = "new_task" | "open_settings" | "export_task";

export const PALETTE_ACTION_LABELS: Readonly<Record<PaletteAction, BothTexts>> = {
  new_task: { zh: "新建任务", en: "New task" },
  open_settings: { zh: "打开设置", en: "Open Settings" },
  export_task: { zh: "导出当前任务", en: "Export current task" },
};

const action_shortcuts: Partial<Record<PaletteAction, ShortcutAction>> = { new_task: "new_task" };

export interface PaletteEntries {
  readonly actions: readonly { readonly action: PaletteAction; readonly label: string; readonly shortcut: string }[];
  readonly tasks: readonly TaskRecord[];
}

export function palette_entries(
  tasks: readonly TaskRecord[], query: string, settings_shown: boolean, language: Language,
): PaletteEntries {
  const needle = query.trim().toLowerCase();
  const matches = (text: string) => needle === "" || text.toLowerCase().includes(needle);
  const actions = (Object.keys(PALETTE_ACTION_LABELS) as PaletteAction[])
    .map((action) => {
      const shortcut = action_shortcuts[action];
      return { action, label: pick_text(PALETTE_ACTION_LABELS[action], language), shortcut: shortcut === undefined ? "" : shortcut_label(shortcut) };
    })
    .filter((entry) => matches(entry.label));
  const found = settings_shown ? [] : listed_tasks(tasks).filter((task) => matches(task.title) || matches(task.id));
  return { actions, tasks: found };
}
