import { useEffect, useId, useMemo, useState, type KeyboardEvent, type ReactNode } from "react";
import { use_language } from "../../i18n/LanguageProvider";
import { palette_entries, type PaletteAction } from "../../navigation";
import type { TaskRecord } from "../../state";
import { Dialog, TextInput } from "../ui";
import { NAV_TEXTS as T } from "./navigation_texts";

interface Props {
  readonly tasks: readonly TaskRecord[];
  readonly settingsShown: boolean;
  readonly onAction: (action: PaletteAction) => void;
  readonly onOpenTask: (task_id: string) => void;
  readonly onClose: () => void;
}

type Choice = { kind: "action"; action: PaletteAction } | { kind: "task"; id: string };

// The command palette: actions, then tasks, narrowed by the search field;
// the arrows move the choice, Enter takes it, Escape closes. Choosing any
// entry closes the palette. The field is a combobox over one list of both
// groups, so that a screen reader reads out the entry the arrows reach.
export function CommandPalette({ tasks, settingsShown, onAction, onOpenTask, onClose }: Props) {
  const { pick_text: pick, language } = use_language();
  const [query, set_query] = useState("");
  const [chosen, set_chosen] = useState(0);
  const entries = useMemo(() => palette_entries(tasks, query, settingsShown, language), [tasks, query, settingsShown, language]);
  const choices: Choice[] = [
    ...entries.actions.map((entry): Choice => ({ kind: "action", action: entry.action })),
    ...entries.tasks.map((task): Choice => ({ kind: "task", id: task.id })),
  ];
  const current = Math.min(chosen, choices.length - 1);
  const list_id = useId();
  const option_id = (index: number) => `${list_id}-${index}`;
  const highlighted = choices.length > 0 ? option_id(current) : undefined;
  // The entry the arrows reach stays in sight in a long list.
  useEffect(() => {
    if (highlighted !== undefined) document.getElementById(highlighted)?.scrollIntoView?.({ block: "nearest" });
  }, [highlighted]);
  const take = (choice: Choice | undefined) => {
    if (choice === undefined) return;
    onClose();
    if (choice.kind === "action") onAction(choice.action);
    else onOpenTask(choice.id);
  };
  const on_key = (event: KeyboardEvent) => {
    if (event.key === "ArrowDown") set_chosen((current + 1) % Math.max(1, choices.length));
    else if (event.key === "ArrowUp") set_chosen((current - 1 + choices.length) % Math.max(1, choices.length));
    else if (event.key === "Enter" && !event.nativeEvent.isComposing) take(choices[current]);
    else return;
    event.preventDefault();
  };
  let index = -1;
  const option = (choice: Choice, key: string, content: ReactNode) => {
    index += 1;
    const mine = index;
    return (
      <li key={key} id={option_id(mine)} role="option" aria-selected={mine === current} className="palette-option"
        onMouseEnter={() => set_chosen(mine)} onMouseDown={(event) => event.preventDefault()} onClick={() => take(choice)}>
        {content}
      </li>
    );
  };
  return (
    <Dialog className="command-palette" title={pick(T.palette_title)} description={pick(T.palette_description)} hiddenHeading onClose={onClose}>
      <div className="palette-body" onKeyDown={on_key}>
        <TextInput className="palette-search" autoFocus value={query} placeholder={pick(T.palette_search)} aria-label={pick(T.palette_search)}
          role="combobox" aria-autocomplete="list" aria-expanded={choices.length > 0} aria-controls={list_id}
          aria-activedescendant={highlighted}
          onChange={(event) => {
            set_query(event.target.value);
            set_chosen(0);
          }} />
        {choices.length === 0 && <p className="palette-empty" role="status">{pick(T.palette_empty)}</p>}
        <div id={list_id} role="listbox" aria-label={pick(T.palette_title)} className="palette-list">
          {entries.actions.length > 0 && (
            <div className="palette-group">
              <h3 aria-hidden="true">{pick(T.palette_actions)}</h3>
              <ul role="group" aria-label={pick(T.palette_actions)}>
                {entries.actions.map((entry) => option({ kind: "action", action: entry.action }, entry.action, (
                  <>
                    <span>{entry.label}</span>
                    {entry.shortcut !== "" && <kbd>{entry.shortcut}</kbd>}
                  </>
                )))}
              </ul>
            </div>
          )}
          {entries.tasks.length > 0 && (
            <div className="palette-group">
              <h3 aria-hidden="true">{pick(T.palette_tasks)}</h3>
              <ul role="group" aria-label={pick(T.palette_tasks)}>
                {entries.tasks.map((task) => option({ kind: "task", id: task.id }, task.id, <span>{task.title}</span>))}
              </ul>
            </div>
          )}
        </div>
      </div>
    </Dialog>
  );
}
