import { useMemo } from "react";
import { is_image_attachment, parse_attachment_paragraph } from "../../attachments/paragraph";
import { use_language } from "../../i18n/LanguageProvider";
import { ATTACHMENT_TEXTS as T } from "./attachment_texts";
import { AttachmentThumbnail } from "./AttachmentThumbnail";
import { FileKindIcon } from "./FileKindIcon";

// A message the person wrote: its text, then its attachments (images as
// thumbnails, other files as chips); a paragraph not exactly in shape is
// shown as it was written.
export function UserMessageBody({ text }: { text: string }) {
  const { pick_text: pick } = use_language();
  const parsed = useMemo(() => parse_attachment_paragraph(text), [text]);
  return (
    <div className="user-message-body">
      {parsed.text !== "" && <div className="user-message-text">{parsed.text}</div>}
      {parsed.attachments.length > 0 && (
        <ul className="message-attachments" aria-label={pick(T.message_attachments)}>
          {parsed.attachments.map((attachment, index) => (
            <li key={index}>
              {is_image_attachment(attachment) ? (
                <AttachmentThumbnail file={attachment} />
              ) : (
                <span className="attachment-chip" title={`${attachment.name}\n${attachment.path}`}>
                  <FileKindIcon name={attachment.name} />
                  <span className="attachment-chip-name">{attachment.name}</span>
                </span>
              )}
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}
