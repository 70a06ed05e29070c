// What keeps an update from being installed or the application from
// restarting: work that is running or not yet stored.
import { useCallback, useMemo, useRef, useSyncExternalStore } from "react";
import { running_member_count } from "../../navigation";
import type { TaskRecord } from "../../state";
import { use_appearance_saving, use_run_operations, use_settings_draft, use_workspace_view } from "../../store/use_workspace_store";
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
const loaded_of = (view: StoreView) => view.state !== null;
const saved_of = (view: StoreView) => view.saved;

// The blockers as they stand, and `can_apply`, asked at the moment an
// install or restart is about to start (a run start or a reverting update
// in flight also blocks then).
export function use_update_blockers(): { blockers: UpdateBlockers; can_apply: () => boolean } {
  const loaded = use_workspace_view(loaded_of);
  const saved = use_workspace_view(saved_of);
  const running_members = use_workspace_view(running_of);
  const orchestration_running = use_workspace_view(orchestrating_of);
  const appearance_saving = use_appearance_saving();
  const draft = use_settings_draft();
  const draft_unsaved = useSyncExternalStore(draft.subscribe, draft.get);
  const { controls, reverting } = use_run_operations();
  const blockers = useMemo(() => ({
    loaded, running_members, orchestration_running, unsaved: !saved || appearance_saving || draft_unsaved,
  }), [loaded, running_members, orchestration_running, saved, appearance_saving, draft_unsaved]);
  const now = useRef(blockers);
  now.current = blockers;
  const can_apply = useCallback(() =>
    blocking_note(now.current) === "manual" && !controls.starting && reverting.in_flight() === 0, [controls, reverting]);
  return { blockers, can_apply };
}
