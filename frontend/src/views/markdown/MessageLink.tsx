import { useContext, useState, type MouseEvent, type ReactNode } from "react";
import { is_web_target } from "../../markdown";
import { use_language } from "../../i18n/LanguageProvider";
import { open_web_link } from "../../shell/commands";
import { InsideLink, MessageContext } from "./message_context";

const texts = {
  open_in_artifacts: { zh: "在产物中打开：", en: "Open in artifacts: " },
  open_failed: { zh: "无法打开链接，请重试。", en: "Link could not be opened. Try again." },
};

interface Props {
  // Already resolved by the URL transform: an anchor, a web link, a local path or "".
  readonly href?: string;
  readonly title?: string;
  readonly children?: ReactNode;
}

function scroll_to_anchor(container: HTMLElement | null, href: string): void {
  let id = href.slice(1);
  try {
    id = decodeURIComponent(id);
  } catch {
    // Keep the id as written.
  }
  const element = [...(container?.querySelectorAll("[id]") ?? [])].find((candidate) => candidate.id === id);
  element?.scrollIntoView({ block: "nearest", behavior: "instant" });
}

// A link in rendered text. It never navigates the page: anchors scroll within
// the same text, other targets go to the opener or the system browser.
export function MessageLink({ href = "", title, children }: Props) {
  const { onOpenLink, container } = useContext(MessageContext);
  const { pick_text: pick } = use_language();
  const [failed, set_failed] = useState(false);
  const anchor = href.startsWith("#");
  const web = !anchor && is_web_target(href);
  if (href === "" || (!anchor && !web && onOpenLink === undefined)) return <span title={title}>{children}</span>;

  const on_click = (event: MouseEvent<HTMLAnchorElement>) => {
    event.preventDefault();
    if (anchor) return scroll_to_anchor(container.current, href);
    if (onOpenLink !== undefined) return onOpenLink(href);
    set_failed(false);
    open_web_link(href).catch(() => set_failed(true));
  };
  const shown_title = title ?? (onOpenLink !== undefined && !anchor ? pick(texts.open_in_artifacts) + href : href);
  const new_window = web && onOpenLink === undefined ? { target: "_blank", rel: "noopener noreferrer" } : {};
  return (
    <>
      <a href={href} title={shown_title} onClick={on_click} {...new_window}>
        <InsideLink.Provider value={true}>{children}</InsideLink.Provider>
      </a>
      {failed && <span className="link-failure" role="alert">{pick(texts.open_failed)}</span>}
    </>
  );
}

const image_texts = {
  image: { zh: "图片：", en: "Image: " },
  view_image: { zh: "查看图片", en: "View image" },
};

// Images are never loaded: they become links to their target.
export function MessageImage({ src, alt, title }: { readonly src?: string; readonly alt?: string; readonly title?: string }) {
  const { pick_text: pick } = use_language();
  const inside_link = useContext(InsideLink);
  const label = pick(image_texts.image) + (alt !== undefined && alt !== "" ? alt : pick(image_texts.view_image));
  if (inside_link) return <span title={title}>{label}</span>;
  return <MessageLink href={typeof src === "string" ? src : ""} title={title}>{label}</MessageLink>;
}
