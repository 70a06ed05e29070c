// What keeps an update from being installed or the application from
// restarting: work that is running or not yet stored.
import { useCallback, useMemo, useSyncExternalStore } from "react";
import { running_member_count } from "../../navigation";
import type { TaskRecord } from "../../state";
import {
  use_appearance_saves, use_appearance_saving, use_run_operations, use_settings_draft, use_workspace_reader, use_workspace_view,
} from "../../store/use_workspace_store";
import type { StoreView } from "../../store/workspace_store";

export interface UpdateBlockers {
  readonly loaded: boolean;
  readonly running_members: number;
  readonly orchestration_running: boolean;
  // A settings draft, an appearance save or workspace data not yet stored.
  readonly unsaved: boolean;
}

export type BlockingNote = "members" | "orchestration" | "unsaved" | "manual";

export function blocking_note(blockers: UpdateBlockers): BlockingNote {
  if (blockers.running_members > 0) return "members";
  if (blockers.orchestration_running) return "orchestration";
  if (blockers.unsaved || !blockers.loaded) return "unsaved";
  return "manual";
}

const orchestrating = (tasks: readonly TaskRecord[]) => tasks.some((task) => task.orchestration === "running");
const running_of = (view: StoreView) => (view.state === null ? 0 : running_member_count(view.state.tasks));
const orchestrating_of = (view: StoreView) => view.state !== null && orchestrating(view.state.tasks);
export const loaded_of = (view: StoreView) => view.state !== null;
const saved_of = (view: StoreView) => view.saved;

function blockers_of(view: StoreView, appearance_saving: boolean, draft_unsaved: boolean): UpdateBlockers {
  return {
    loaded: loaded_of(view), running_members: running_of(view), orchestration_running: orchestrating_of(view),
    unsaved: !saved_of(view) || appearance_saving || draft_unsaved,
  };
}

// The blockers as they stand, redrawn as they change: for the section that
// shows what an install waits for.
export function use_update_blockers(): UpdateBlockers {
  const loaded = use_workspace_view(loaded_of);
  const saved = use_workspace_view(saved_of);
  const running_members = use_workspace_view(running_of);
  const orchestration_running = use_workspace_view(orchestrating_of);
  const appearance_saving = use_appearance_saving();
  const draft = use_settings_draft();
  const draft_unsaved = useSyncExternalStore(draft.subscribe, draft.get);
  return useMemo(() => ({
    loaded, running_members, orchestration_running, unsaved: !saved || appearance_saving || draft_unsaved,
  }), [loaded, running_members, orchestration_running, saved, appearance_saving, draft_unsaved]);
}

// Whether an install or restart may start now, read at the moment it is
// asked (a run start or a reverting update in flight also blocks then). It
// subscribes to nothing: the workspace's saved mark flips on every live
// event, and the flow above every view must not redraw for it.
export function use_can_apply_update(): () => boolean {
  const read = use_workspace_reader();
  const saves = use_appearance_saves();
  const draft = use_settings_draft();
  const { controls, reverting } = use_run_operations();
  return useCallback(() => blocking_note(blockers_of(read(), saves.saving(), draft.get())) === "manual"
    && !controls.starting && reverting.in_flight() === 0, [read, saves, draft, controls, reverting]);
}
