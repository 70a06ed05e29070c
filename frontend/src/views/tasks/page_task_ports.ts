import { useMemo } from "react";
import { active_language } from "../../i18n/language";
import { choose_working_directory, goal_assistant_directory } from "../../shell/commands";
import { is_native_shell } from "../../shell/native_bridge";
import type { RunOperations } from "../../store/run_operations";
import type { WorkspaceOperations } from "../../store/use_workspace_store";
import type { TaskViewPorts } from "./task_ports";

// The task views' ports over the page's store, its run operations (their
// reverting updates, which orchestration waits for, and their notices) and
// the desktop's commands.
export function use_page_task_ports(store: Pick<WorkspaceOperations, "update">, runs: RunOperations, open_settings: () => void, show_tasks: TaskViewPorts["show_tasks"], open_agent: (profile_id: string) => void): TaskViewPorts {
  const { update } = store;
  const { reverting, notices, ports } = runs;
  return useMemo<TaskViewPorts>(() => ({
    update,
    update_with_revert: (transform) => reverting.update_with_revert(transform),
    snapshot: () => ports.snapshot(),
    language: active_language,
    managed_directory: is_native_shell ? goal_assistant_directory : null,
    choose_directory: is_native_shell ? choose_working_directory : null,
    notice: notices.post,
    show_tasks,
    open_settings,
    open_agent,
  }), [update, reverting, notices, ports, open_settings, show_tasks, open_agent]);
}
