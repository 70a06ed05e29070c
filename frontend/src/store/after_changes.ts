// Passes made once after the changes of one turn of the event loop, on one
// timer for all of them (the goal assistant's watchers, the orchestration
// pass): a member streaming hundreds of events a second costs one timer per
// event, not one per watcher.

import { memo_by_identity } from "../state";
import type { WorkspaceStore } from "./workspace_store";

type Subscribe = (listener: () => void) => () => void;

export class AfterChanges {
  private readonly passes = new Set<() => void>();
  private timer: ReturnType<typeof setTimeout> | undefined;
  private unsubscribe: (() => void) | null = null;

  constructor(private readonly subscribe: Subscribe) {}

  private readonly schedule = () => {
    this.timer ??= setTimeout(() => {
      this.timer = undefined;
      for (const pass of [...this.passes]) if (this.passes.has(pass)) pass();
    }, 0);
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
