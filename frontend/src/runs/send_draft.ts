// A task's unsent message: the text typed into its send box and the files
// pasted for it, each under an id of its own. View state: never stored.

import { new_id } from "../state/ids";

export interface DraftAttachment {
  readonly id: string;
  readonly name: string;
  readonly path: string;
}

export interface SendDraft {
  readonly text: string;
  readonly attachments: readonly DraftAttachment[];
}

export const EMPTY_SEND_DRAFT: SendDraft = Object.freeze({ text: "", attachments: Object.freeze([]) });

export function is_empty_draft(draft: SendDraft): boolean {
  return draft.text === "" && draft.attachments.length === 0;
}

export function with_draft_text(draft: SendDraft, text: string): SendDraft {
  return draft.text === text ? draft : { ...draft, text };
}

// Pasted files: each one not attached yet (by path, also within `found`) is
// added under a fresh id. `added` counts them.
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
  if (fresh.length === 0) return { draft, added: 0 };
  return { draft: { ...draft, attachments: [...draft.attachments, ...fresh] }, added: fresh.length };
}

export function remove_draft_attachment(draft: SendDraft, id: string): SendDraft {
  const attachments = draft.attachments.filter((each) => each.id !== id);
  return attachments.length === draft.attachments.length ? draft : { ...draft, attachments };
}

// Once `sent` went through: its text goes unless the text was edited while
// it was sent, and the attachments it carried go; ones added meanwhile stay.
export function settle_sent_draft(draft: SendDraft, sent: SendDraft): SendDraft {
  const sent_ids = new Set(sent.attachments.map((each) => each.id));
  const attachments = draft.attachments.filter((each) => !sent_ids.has(each.id));
  const text = draft.text === sent.text ? "" : draft.text;
  if (text === draft.text && attachments.length === draft.attachments.length) return draft;
  return { text, attachments };
}
