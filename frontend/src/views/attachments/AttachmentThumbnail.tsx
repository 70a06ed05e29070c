import { useEffect, useRef, useState } from "react";
import { createPortal } from "react-dom";
import type { Attachment } from "../../attachments/paragraph";
import { use_language } from "../../i18n/LanguageProvider";
import { read_attachment_preview } from "../../shell/commands";
import { check_image_data_url, image_too_large_texts, type ImageSize } from "../../shell/image_size";
import { CloseIcon, IconButton } from "../ui";
import { ATTACHMENT_TEXTS as T } from "./attachment_texts";
import { use_near_view } from "./use_near_view";
import "./attachments.css";

type Preview =
  | { readonly status: "loading" }
  | { readonly status: "loaded"; readonly url: string }
  | { readonly status: "failed"; readonly error: unknown }
  | { readonly status: "undecodable" }
  | { readonly status: "too_large"; readonly size: ImageSize };

// Images are read only once they come this close to the visible area, so a
// long conversation reads the few it shows.
const NEAR_PX = 200;

interface Props {
  readonly file: Attachment;
  readonly compact?: boolean;
  // Given in the send box: the thumbnail then has a remove button.
  readonly onRemove?: () => void;
}

function ImageDialog({ file, url, onClose }: { file: Attachment; url: string; onClose: () => void }) {
  const { pick_text: pick } = use_language();
  const close = useRef<HTMLButtonElement>(null);
  useEffect(() => close.current?.focus(), []);
  return createPortal(
    <div
      className="image-dialog-backdrop"
      onClick={(event) => event.target === event.currentTarget && onClose()}
    >
      <div
        className="image-dialog"
        role="dialog"
        aria-modal="true"
        aria-label={file.name}
        onKeyDown={(event) => {
          if (event.key !== "Escape") return;
          event.preventDefault();
          event.stopPropagation();
          onClose();
        }}
      >
        <IconButton ref={close} variant="secondary" className="image-dialog-close" label={pick(T.close_preview)}
          icon={<CloseIcon size={16} aria-hidden="true" />} onClick={onClose} />
        <img src={url} alt={file.name} />
      </div>
    </div>,
    document.body,
  );
}

// An image attachment as a thumbnail that opens enlarged.
export function AttachmentThumbnail({ file, compact = false, onRemove }: Props) {
  const { pick_text: pick, failure_message } = use_language();
  const frame = useRef<HTMLDivElement>(null);
  const opener = useRef<HTMLButtonElement>(null);
  const near = use_near_view(frame, NEAR_PX);
  const [attempt, set_attempt] = useState(0);
  const [preview, set_preview] = useState<Preview>({ status: "loading" });
  const [enlarged, set_enlarged] = useState(false);

  useEffect(() => {
    if (!near) return;
    let current = true;
    set_preview({ status: "loading" });
    read_attachment_preview(file.path).then(
      (url) => {
        if (!current) return;
        // Its header is read before the engine gets it: a bomb never reaches the engine.
        const check = check_image_data_url(url);
        set_preview(check.verdict === "fits" ? { status: "loaded", url }
          : check.verdict === "too_large" ? { status: "too_large", size: check.size } : { status: "undecodable" });
      },
      (error: unknown) => current && set_preview({ status: "failed", error }),
    );
    return () => {
      current = false;
    };
  }, [near, file.path, attempt]);

  const retry = () => set_attempt((count) => count + 1);
  const close_dialog = () => {
    set_enlarged(false);
    opener.current?.focus();
  };

  let content;
  if (preview.status === "loaded") {
    content = (
      <button ref={opener} type="button" className="thumbnail-open" title={`${file.name}\n${file.path}`} onClick={() => set_enlarged(true)}>
        <img src={preview.url} alt={file.name} onError={() => set_preview({ status: "undecodable" })} />
      </button>
    );
  } else if (preview.status === "loading") {
    content = <span className="thumbnail-loading" role="status" aria-label={pick(T.reading_image) + file.name} />;
  } else {
    const failed = preview.status === "failed";
    const text = failed ? T.preview_unavailable : preview.status === "too_large" ? image_too_large_texts(preview.size) : T.undecodable;
    content = (
      <span className="thumbnail-failed" title={failed ? failure_message(preview.error) : undefined}>
        <span>{pick(text)}</span>
        <button type="button" onClick={retry}>{pick(T.retry)}</button>
      </span>
    );
  }

  return (
    <div ref={frame} className="attachment-thumbnail" data-compact={compact || undefined} data-state={preview.status}>
      {content}
      {onRemove !== undefined && (
        <IconButton size="sm" variant="secondary" className="thumbnail-remove" label={pick(T.remove_attachment) + file.name}
          icon={<CloseIcon size={12} aria-hidden="true" />} onClick={onRemove} />
      )}
      {enlarged && preview.status === "loaded" && <ImageDialog file={file} url={preview.url} onClose={close_dialog} />}
    </div>
  );
}
