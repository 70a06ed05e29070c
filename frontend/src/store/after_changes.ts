// Passes made once after the changes of one turn of the event loop, on one
// timer for all of them (the goal assistant's watchers, the orchestration
// pass). While changes keep coming, the passes are made at most every
// PASS_INTERVAL_MS: each looks at the workspace as it is then, so a member
// streaming hundreds of events a second costs ten passes a second, not one
// per event, and a change after a quiet spell is acted on at once.

import { memo_by_identity } from "../state";
import type { WorkspaceStore } from "./workspace_store";

type Subscribe = (listener: () => void) => () => void;

export const PASS_INTERVAL_MS = 100;

export class AfterChanges {
  private readonly passes = new Set<() => void>();
  private timer: ReturnType<typeof setTimeout> | undefined;
  private unsubscribe: (() => void) | null = null;
  private last_pass = -Infinity;

  constructor(private readonly subscribe: Subscribe) {}

  private readonly schedule = () => {
    if (this.timer !== undefined) return;
    // Bounded, so that a clock set back does not hold the passes up.
    const wait = Math.min(PASS_INTERVAL_MS, Math.max(0, this.last_pass + PASS_INTERVAL_MS - Date.now()));
    this.timer = setTimeout(() => {
      this.timer = undefined;
      this.last_pass = Date.now();
      for (const pass of [...this.passes]) if (this.passes.has(pass)) pass();
    }, wait);
  };

  // The pass is also made once soon after it is added. Returns its removal;
  // the source is listened to while any pass is added.
  add(pass: () => void): () => void {
    const own = () => pass();
    this.passes.add(own);
    this.unsubscribe ??= this.subscribe(this.schedule);
    this.schedule();
    return () => {
      this.passes.delete(own);
      if (this.passes.size > 0) return;
      clearTimeout(this.timer);
      this.timer = undefined;
      this.unsubscribe?.();
      this.unsubscribe = null;
    };
  }
}

// One per store, shared by every watcher of its changes.
export const after_changes_of = memo_by_identity((store: WorkspaceStore) => new AfterChanges(store.subscribe));
