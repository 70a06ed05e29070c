// A task's send box as it waits while the box is not shown: the text typed
// and the files pasted for it (each under an id of its own), the recipient
// chosen, and what is under way for it: pastes being read, a send awaiting
// its answer, and the last failure until dismissed; and how many files the
// last paste added. View state: never stored.

import { new_id } from "../state/ids";

export interface DraftAttachment {
  readonly id: string;
  readonly name: string;
  readonly path: string;
}

export interface SendDraft {
  readonly text: string;
  readonly attachments: readonly DraftAttachment[];
  // The files new to the draft that its last paste brought, told until the
  // next paste, a send that went through, or no file is left.
  readonly added: number;
  // A member id or "all".
  readonly recipient: string;
  // Pastes whose files are still being read.
  readonly pastes: number;
  readonly sending: boolean;
  // Shown above the box until dismissed; empty when none.
  readonly error: string;
}

export const EMPTY_SEND_DRAFT: SendDraft = Object.freeze({
  text: "", attachments: Object.freeze([]), added: 0, recipient: "all", pastes: 0, sending: false, error: "",
});

// Nothing typed, chosen or under way: the draft need not be kept.
export function is_empty_draft(draft: SendDraft): boolean {
  return draft.text === "" && draft.attachments.length === 0 && draft.added === 0 && draft.recipient === EMPTY_SEND_DRAFT.recipient
    && draft.pastes === 0 && !draft.sending && draft.error === "";
}

export function with_draft_text(draft: SendDraft, text: string): SendDraft {
  return draft.text === text ? draft : { ...draft, text };
}

export function with_draft_recipient(draft: SendDraft, recipient: string): SendDraft {
  return draft.recipient === recipient ? draft : { ...draft, recipient };
}

export function with_draft_error(draft: SendDraft, error: string): SendDraft {
  return draft.error === error ? draft : { ...draft, error };
}

// Pasted files: each one not attached yet (by path, also within `found`) is
// added under a fresh id. `added` counts them, and so does the draft.
export function add_draft_attachments(
  draft: SendDraft, found: readonly { readonly name: string; readonly path: string }[],
): { readonly draft: SendDraft; readonly added: number } {
  const known = new Set(draft.attachments.map((each) => each.path));
  const fresh: DraftAttachment[] = [];
  for (const { name, path } of found) {
    if (known.has(path)) continue;
    known.add(path);
    fresh.push({ id: new_id(), name, path });
  }
  if (fresh.length === 0) return { draft: draft.added === 0 ? draft : { ...draft, added: 0 }, added: 0 };
  return { draft: { ...draft, attachments: [...draft.attachments, ...fresh], added: fresh.length }, added: fresh.length };
}

export function remove_draft_attachment(draft: SendDraft, id: string): SendDraft {
  const attachments = draft.attachments.filter((each) => each.id !== id);
  if (attachments.length === draft.attachments.length) return draft;
  return { ...draft, attachments, added: attachments.length === 0 ? 0 : draft.added };
}

// A paste begins: an earlier failure gives way to it.
export function begin_draft_paste(draft: SendDraft): SendDraft {
  return { ...draft, pastes: draft.pastes + 1, error: "" };
}

// A paste's read ended, with its failure when it failed.
export function end_draft_paste(draft: SendDraft, error?: string): SendDraft {
  return { ...draft, pastes: Math.max(0, draft.pastes - 1), ...(error === undefined ? {} : { error }) };
}

// A send begins: an earlier failure gives way to it.
export function begin_draft_send(draft: SendDraft): SendDraft {
  return { ...draft, sending: true, error: "" };
}

// The send failed: everything it carried stays for another try.
export function fail_draft_send(draft: SendDraft, error: string): SendDraft {
  return { ...draft, sending: false, error };
}

// Once `sent` went through: its text goes unless the text was edited while
// it was sent, and the attachments it carried go; ones added meanwhile stay.
export function settle_sent_draft(draft: SendDraft, sent: SendDraft): SendDraft {
  const sent_ids = new Set(sent.attachments.map((each) => each.id));
  const attachments = draft.attachments.filter((each) => !sent_ids.has(each.id));
  const text = draft.text === sent.text ? "" : draft.text;
  // Files left were pasted while the send was on its way: the last paste's.
  const added = attachments.length > 0 ? draft.added : 0;
  if (!draft.sending && text === draft.text && attachments.length === draft.attachments.length && added === draft.added) return draft;
  return { ...draft, text, attachments, added, sending: false };
}
