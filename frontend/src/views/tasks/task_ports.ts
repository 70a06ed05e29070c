// What the task views need of the page besides the store's snapshot: the
// store's updates, the desktop's directories and the notice channel. The
// root view provides the real ones; tests provide fakes.

import { createContext, useContext } from "react";
import type { WorkspaceSnapshot } from "../../state";
import type { Transform } from "../../state";
import type { Language } from "../../text/both_texts";

// A deleted task, with the listed tasks after it (in order) and before it
// (the nearest first): what the task list may show in its place.
export interface DeletedPlace {
  readonly deleted: string;
  readonly after: readonly string[];
  readonly before: readonly string[];
}

export interface TaskViewPorts {
  // Applies the transform at once; settles once saved.
  update(transform: Transform): Promise<void>;
  // The same, taken back when its save fails.
  update_with_revert(transform: Transform): Promise<void>;
  snapshot(): WorkspaceSnapshot | null;
  language(): Language;
  // The desktop application's managed directory under an identifier; null in the browser preview.
  readonly managed_directory: ((id: string) => Promise<string>) | null;
  // The folder chooser; null where there is none.
  readonly choose_directory: (() => Promise<string | null>) | null;
  // One short notice, already in the interface language.
  notice(text: string): void;
  // Shows the tasks page after a task is deleted, with the focus on what
  // took the task's place in the list.
  show_tasks(place: DeletedPlace): void;
  // Shows the settings page (runtimes, models and their permissions).
  open_settings(): void;
  // Shows the agents page at a profile.
  open_agent(profile_id: string): void;
}

export const TaskViewPortsContext = createContext<TaskViewPorts | null>(null);

export function use_task_ports(): TaskViewPorts {
  const ports = useContext(TaskViewPortsContext);
  if (ports === null) throw new Error("use_task_ports needs a TaskViewPortsContext above it");
  return ports;
}
