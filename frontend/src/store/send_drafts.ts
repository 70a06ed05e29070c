// The send boxes' unsent drafts, one per task, for as long as the window is
// open: a person who leaves a task (for another task or another page) finds
// its text and pasted files waiting on coming back, and what arrives after
// the box is gone (a paste read, a send answered) still lands in its task's
// draft. A task that leaves the workspace takes its draft along. Drafts are
// not stored: a restart starts with empty boxes.

import {
  add_draft_attachments, EMPTY_SEND_DRAFT, is_empty_draft, remove_draft_attachment, settle_sent_draft, with_draft_text,
  type SendDraft,
} from "../runs/send_draft";
import { task_positions, type TaskRecord } from "../state";

export class SendDrafts {
  private readonly drafts = new Map<string, SendDraft>();
  private readonly listeners = new Set<() => void>();
  // The task places last checked for drafts of tasks gone.
  private places: ReadonlyMap<string, number> | null = null;

  // The same record until the task's draft changes.
  readonly get = (task_id: string): SendDraft => this.drafts.get(task_id) ?? EMPTY_SEND_DRAFT;

  readonly set_text = (task_id: string, text: string): void => this.put(task_id, with_draft_text(this.get(task_id), text));

  // The number of pasted files that were new to the draft.
  readonly add_attachments = (task_id: string, found: readonly { readonly name: string; readonly path: string }[]): number => {
    const { draft, added } = add_draft_attachments(this.get(task_id), found);
    this.put(task_id, draft);
    return added;
  };

  readonly remove_attachment = (task_id: string, id: string): void => this.put(task_id, remove_draft_attachment(this.get(task_id), id));

  // `sent` (the draft as it was sent) went through.
  readonly settle_sent = (task_id: string, sent: SendDraft): void => this.put(task_id, settle_sent_draft(this.get(task_id), sent));

  // Drops the drafts of tasks no longer in the workspace. Cheap while the
  // task ids stand where they stood, as they do while live events arrive.
  readonly keep_tasks = (tasks: readonly TaskRecord[]): void => {
    if (this.drafts.size === 0) return;
    const places = task_positions(tasks);
    if (places === this.places) return;
    this.places = places;
    let dropped = false;
    for (const task_id of this.drafts.keys()) {
      if (!places.has(task_id)) dropped = this.drafts.delete(task_id) || dropped;
    }
    if (dropped) this.notify();
  };

  readonly subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  private put(task_id: string, draft: SendDraft): void {
    if (draft === this.get(task_id)) return;
    if (is_empty_draft(draft)) {
      this.drafts.delete(task_id);
    } else {
      // A task's first draft is checked against the workspace at its next change.
      if (!this.drafts.has(task_id)) this.places = null;
      this.drafts.set(task_id, draft);
    }
    this.notify();
  }

  private notify(): void {
    for (const listener of this.listeners) listener();
  }
}
