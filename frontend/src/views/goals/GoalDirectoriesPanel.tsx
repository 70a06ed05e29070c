import { useState } from "react";
import { commit_goal_change } from "../../goals";
import { use_language } from "../../i18n/LanguageProvider";
import { choose_working_directory, goal_assistant_directory } from "../../shell/commands";
import type { Goal, WorkspaceSnapshot } from "../../state";
import { goal_directories, set_goal_directories } from "../../tasks/directories";
import { InlineError } from "../tasks/InlineError";
import { use_task_action } from "../tasks/use_task_action";
import { AddIcon, Badge, Button, CloseIcon, FolderIcon, IconButton, TextInput } from "../ui";
import { GOAL_VIEW_TEXTS as T } from "./goal_texts";
import type { Update } from "./goal_change";

interface Props {
  readonly snapshot: WorkspaceSnapshot;
  readonly goal: Goal;
  readonly update: Update;
  readonly desktop: boolean;
  readonly onNotice: (text: string) => void;
}

// The managed directory the desktop application keeps for a goal ends in its id.
function is_managed(path: string, goal_id: string): boolean {
  return path.endsWith(`/goal-assistant-workspaces/${goal_id}`);
}

// Moves `path` to the front: the first directory is the primary one.
export function with_primary(list: readonly string[], path: string): string[] {
  return [path, ...list.filter((present) => present !== path)];
}

// The goal's working directories: the primary one first, the others, a path
// typed or chosen in the folder chooser, and the managed directory as an
// option. Tasks of the goal follow every change (set_goal_directories).
export function GoalDirectoriesPanel({ snapshot, goal, update, desktop, onNotice }: Props) {
  const { pick_text: pick } = use_language();
  const action = use_task_action();
  const [path, set_path] = useState("");
  const list = goal_directories(snapshot, goal);
  const managed = list.find((present) => is_managed(present, goal.id));
  const save = (next: readonly string[]) => action.run(async () => {
    await commit_goal_change(update, (current) => set_goal_directories(current, goal.id, next));
    onNotice(pick(T.directories_saved));
  });
  const add = (added: string) => {
    const trimmed = added.trim();
    if (trimmed === "") return;
    // A directory added here becomes the primary one.
    void save(with_primary(list, trimmed)).then((saved) => saved && set_path(""));
  };
  const toggle_managed = (on: boolean) => {
    if (!on) {
      void save(list.filter((present) => !is_managed(present, goal.id)));
      return;
    }
    void action.run(async () => {
      const made = await goal_assistant_directory(goal.id);
      await commit_goal_change(update, (current) => set_goal_directories(current, goal.id, with_primary(goal_directories(current, goal), made)));
      onNotice(pick(T.directories_saved));
    });
  };
  const choose = () => void action.run(async () => {
    const chosen = await choose_working_directory();
    if (chosen !== null) set_path(chosen);
  });
  return (
    <section className="goal-section goal-directories" aria-label={pick(T.manage_directories)}>
      <h3>{pick(T.manage_directories)}</h3>
      <label className="goal-dialog-check">
        <input type="checkbox" checked={managed !== undefined} disabled={!desktop || action.busy || (managed !== undefined && list.length === 1)}
          onChange={(event) => toggle_managed(event.target.checked)} />
        <span>{pick(T.dedicated_directory)}</span>
      </label>
      <ul className="goal-directory-list">
        {list.map((present, index) => (
          <li key={present} data-primary={index === 0 ? "" : undefined}>
            <FolderIcon size={14} aria-hidden="true" />
            <code className="goal-directory-path" title={present}>{present}</code>
            {index === 0
              ? <Badge tone="accent" title={pick(T.keep_one_primary)}>{pick(T.primary)}</Badge>
              : <Button size="sm" variant="ghost" disabled={action.busy} onClick={() => void save(with_primary(list, present))}>{pick(T.set_primary)}</Button>}
            <IconButton label={pick(T.remove_directory)} icon={<CloseIcon size={14} aria-hidden="true" />}
              disabled={action.busy || list.length === 1} title={list.length === 1 ? pick(T.keep_one_primary) : undefined}
              onClick={() => void save(list.filter((other) => other !== present))} />
          </li>
        ))}
      </ul>
      <form className="goal-directory-add" onSubmit={(event) => {
        event.preventDefault();
        add(path);
      }}>
        <TextInput name="directory" value={path} placeholder={pick(T.directory_path)} aria-label={pick(T.directory_path)}
          onChange={(event) => set_path(event.target.value)} />
        {desktop && <IconButton label={pick(T.choose_directory)} icon={<FolderIcon size={16} aria-hidden="true" />} disabled={action.busy} onClick={choose} />}
        <Button type="submit" size="sm" disabled={action.busy || path.trim() === ""}>
          <AddIcon size={14} aria-hidden="true" />
          {pick(T.add_directory)}
        </Button>
      </form>
      <InlineError text={action.error} onDismiss={action.dismiss} />
      <p className="goal-section-note">{pick(T.directories_note)}</p>
    </section>
  );
}
