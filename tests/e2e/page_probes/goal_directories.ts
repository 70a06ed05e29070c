// A goal's working directories made in the window: the goal rules over a
// workspace held here, with the managed directory asked of the native side.
import { ensure_goal_directories } from "../../../frontend/src/tasks/directories";
import type { WorkspaceSnapshot } from "../../../frontend/src/state";
import { goal_assistant_directory } from "../../../frontend/src/shell/commands";

export async function goal_directories(workspace: WorkspaceSnapshot, goal_id: string) {
  let state = workspace;
  const update = (transform: (snapshot: WorkspaceSnapshot) => WorkspaceSnapshot) => {
    state = transform(state);
    return Promise.resolve();
  };
  const list = await ensure_goal_directories(update, goal_id, goal_assistant_directory);
  return { list, stored: state.goals.find((goal) => goal.id === goal_id)?.workingDirectories ?? null };
}
