// Changes whose failed save must not stay on screen as if stored: the change
// is applied through the store's `update`; when its save fails, one more
// update takes back what nobody has changed since, and the save error is
// passed on. Orchestration waits while any such change is in flight, so that
// it never starts a step on a change that may yet be taken back.

import type { Transform, Update, WorkspaceSnapshot } from "../state";
import { revert_failed_update } from "./revert";


export interface RevertingUpdates {
  update_with_revert(transform: Transform): Promise<void>;
  // Changes made through `update_with_revert` whose save has not settled.
  in_flight(): number;
  // Called whenever the count changes.
  subscribe(listener: () => void): () => void;
}

// Applies `transform` through `update`; when the save fails, one more update
// replaces the then current snapshot by `take_back` (current, before, after),
// whose own failure goes to `report`, and the save error is passed on.
export async function update_taking_back(
  update: Update,
  transform: Transform,
  take_back: (current: WorkspaceSnapshot, before: WorkspaceSnapshot, after: WorkspaceSnapshot) => WorkspaceSnapshot,
  report: (error: unknown) => void,
): Promise<void> {
  let before: WorkspaceSnapshot | undefined;
  let after: WorkspaceSnapshot | undefined;
  try {
    await update((snapshot) => {
      before = snapshot;
      after = transform(snapshot);
      return after;
    });
  } catch (error) {
    // A refusal of the transform changed nothing: there is nothing to take back.
    if (before !== undefined && after !== undefined && before !== after) {
      const [from, to] = [before, after];
      await update((current) => take_back(current, from, to)).catch(report);
    }
    throw error;
  }
}

// `report` shows a failure of the revert itself; the save error is what the
// caller gets.
export function reverting_updates(update: Update, report: (error: unknown) => void): RevertingUpdates {
  let count = 0;
  const listeners = new Set<() => void>();
  const set_count = (next: number) => {
    count = next;
    for (const listener of listeners) listener();
  };

  return {
    async update_with_revert(transform) {
      set_count(count + 1);
      try {
        await update_taking_back(update, transform, revert_failed_update, report);
      } finally {
        set_count(count - 1);
      }
    },
    in_flight: () => count,
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
  };
}
