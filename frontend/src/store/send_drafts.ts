// The send boxes' drafts, one per task, for as long as the window is open: a
// person who leaves a task (for another task or another page) finds its
// text, pasted files and recipient waiting on coming back, and a send or
// paste still under way, or its failure. What arrives after the box is gone
// (a paste read, a send answered) lands in its task's draft. A task that
// leaves the workspace takes its draft along. Drafts are not stored: a
// restart starts with empty boxes.

import {
  add_draft_attachments, begin_draft_paste, begin_draft_send, EMPTY_SEND_DRAFT, end_draft_paste, fail_draft_send,
  is_empty_draft, remove_draft_attachment, settle_sent_draft, with_draft_error, with_draft_recipient, with_draft_text,
  type SendDraft,
} from "../runs/send_draft";

type FoundFiles = readonly { readonly name: string; readonly path: string }[];
import { task_positions, type TaskRecord } from "../state";

export class SendDrafts {
  private readonly drafts = new Map<string, SendDraft>();
  private readonly listeners = new Set<() => void>();
  // The task places last checked for drafts of tasks gone.
  private places: ReadonlyMap<string, number> | null = null;

  // The same record until the task's draft changes.
  readonly get = (task_id: string): SendDraft => this.drafts.get(task_id) ?? EMPTY_SEND_DRAFT;

  readonly set_text = (task_id: string, text: string): void => this.put(task_id, with_draft_text(this.get(task_id), text));

  readonly set_recipient = (task_id: string, recipient: string): void => this.put(task_id, with_draft_recipient(this.get(task_id), recipient));

  readonly dismiss_error = (task_id: string): void => this.put(task_id, with_draft_error(this.get(task_id), ""));

  // The number of pasted files that were new to the draft.
  readonly add_attachments = (task_id: string, found: FoundFiles): number => {
    const { draft, added } = add_draft_attachments(this.get(task_id), found);
    this.put(task_id, draft);
    return added;
  };

  readonly remove_attachment = (task_id: string, id: string): void => this.put(task_id, remove_draft_attachment(this.get(task_id), id));

  // Sends the task's draft as it is now through `deliver`, unless a send of
  // it is under way: a second press, also in a box drawn again meanwhile,
  // sends nothing. True once the send went through; its failure waits in the
  // draft, described by `describe`.
  readonly send = async (
    task_id: string, deliver: (sent: SendDraft) => Promise<void>, describe: (failure: unknown) => string,
  ): Promise<boolean> => {
    const sent = this.get(task_id);
    if (sent.sending) return false;
    this.put(task_id, begin_draft_send(sent));
    try {
      await deliver(sent);
    } catch (failure) {
      this.put(task_id, fail_draft_send(this.get(task_id), describe(failure)));
      return false;
    }
    this.put(task_id, settle_sent_draft(this.get(task_id), sent));
    return true;
  };

  // A paste: `take` gets what `read` found while the paste still counts as
  // under way, so the box never offers to send before its files are in.
  readonly paste = async <Found>(
    task_id: string, read: () => Promise<Found>, take: (found: Found) => void, describe: (failure: unknown) => string,
  ): Promise<void> => {
    this.put(task_id, begin_draft_paste(this.get(task_id)));
    let error: string | undefined;
    try {
      take(await read());
    } catch (failure) {
      error = describe(failure);
    }
    this.put(task_id, end_draft_paste(this.get(task_id), error));
  };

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
