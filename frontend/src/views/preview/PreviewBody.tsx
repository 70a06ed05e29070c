import { useMemo, useState } from "react";
import type { TaskArtifact } from "../../artifacts";
import { use_language } from "../../i18n/LanguageProvider";
import { MORE_TEXT, text_prefix } from "../../markdown/render_bounds";
import { check_image_data_url, image_too_large_texts } from "../../shell/image_size";
import { normalize_web_link } from "../../shell/web_link";
import { use_color_scheme } from "../../theme/use_color_scheme";
import { LazyMarkdownMessage } from "../markdown/LazyMarkdownMessage";
import { Button, RetryIcon } from "../ui";
import { LazyArtifactPdf } from "./LazyArtifactPdf";
import { preview_mode, size_in_mb } from "./preview_model";
import { PREVIEW_TEXTS as T } from "./preview_texts";
import { sanitize_html_preview } from "./sanitize_html_preview";
import type { ArtifactContent } from "./use_artifact_content";

interface Props {
  readonly artifact: TaskArtifact;
  readonly loaded: ArtifactContent;
  // Counts "Refresh web page": each one loads the page anew.
  readonly frameCount: number;
  readonly onOpenLink?: (target: string) => void;
}

// A long text a screenful at a time, so that a large file never lays out at once.
function Preformatted({ text }: { text: string }) {
  const { pick_text: pick } = use_language();
  const [length, set_length] = useState(MORE_TEXT);
  const shown = text_prefix(text, length);
  return (
    <div className="preview-text">
      <pre>{shown}</pre>
      {shown.length < text.length && (
        <Button size="sm" variant="ghost" onClick={() => set_length(shown.length + MORE_TEXT)}>{pick(T.show_more)}</Button>
      )}
    </div>
  );
}

function Notice({ children, onRetry, label }: { children: string; onRetry?: () => void; label?: string }) {
  return (
    <div className="preview-notice" role={onRetry === undefined ? "status" : "alert"}>
      <p>{children}</p>
      {onRetry !== undefined && (
        <Button size="sm" onClick={onRetry}>
          <RetryIcon size={14} aria-hidden="true" />
          {label}
        </Button>
      )}
    </div>
  );
}

function ImageView({ src, name, onReload }: { src: string; name: string; onReload: () => void }) {
  const { pick_text: pick } = use_language();
  const [state, set_state] = useState<"loading" | "shown" | "broken">("loading");
  // Its header is read before the engine gets it: a bomb never reaches the engine.
  const check = useMemo(() => check_image_data_url(src), [src]);
  if (check.verdict === "too_large") {
    return <Notice onRetry={onReload} label={pick(T.reload)}>{pick(image_too_large_texts(check.size))}</Notice>;
  }
  if (state === "broken" || check.verdict === "unreadable") {
    return <Notice onRetry={onReload} label={pick(T.reload)}>{pick(T.image_broken)}</Notice>;
  }
  return (
    <div className="preview-image">
      {state === "loading" && <p className="preview-quiet" role="status">{pick(T.loading_image)}</p>}
      <img src={src} alt={name} data-state={state} onLoad={() => set_state("shown")} onError={() => set_state("broken")} />
    </div>
  );
}

function WebFrame({ url, name }: { url: string; name: string }) {
  const { pick_text: pick } = use_language();
  const [failed, set_failed] = useState(false);
  if (failed) return <Notice>{pick(T.web_failed)}</Notice>;
  return (
    <iframe
      className="preview-frame"
      src={url}
      title={name + pick(T.web_preview)}
      sandbox="allow-scripts allow-forms"
      referrerPolicy="no-referrer"
      onError={() => set_failed(true)}
    />
  );
}

function HtmlFrame({ text, name }: { text: string; name: string }) {
  const { pick_text: pick } = use_language();
  const scheme = use_color_scheme();
  const document = useMemo(() => sanitize_html_preview(text, scheme), [text, scheme]);
  return (
    <iframe className="preview-frame" data-kind="html" srcDoc={document} title={name + pick(T.html_preview)} sandbox="" referrerPolicy="no-referrer" />
  );
}

// What the tab shows of the artifact: a notice while nothing can be shown, else its content.
export function PreviewBody({ artifact, loaded, frameCount, onOpenLink }: Props) {
  const { language, pick_text: pick } = use_language();
  const { content, reload, open_anyway } = loaded;
  const mode = preview_mode(artifact);
  if (content.refused_size !== null) {
    return (
      <div className="preview-notice" role="status">
        <p>{pick(T.too_large_before) + size_in_mb(content.refused_size, language) + pick(T.too_large_after)}</p>
        <Button size="sm" onClick={open_anyway}>{pick(T.open_anyway)}</Button>
      </div>
    );
  }
  const has_content = content.text !== null || content.image !== null || content.pdf_size !== null;
  const error = content.load_error === null ? null : (
    <Notice onRetry={reload} label={pick(T.reload)}>
      {has_content ? pick(T.refresh_failed) + content.load_error : content.load_error}
    </Notice>
  );
  if (error !== null && !has_content) return error;
  if (content.loading && !has_content) {
    return <p className="preview-quiet" role="status">{pick(mode === "image" ? T.reading_image : T.reading_file)}</p>;
  }
  return (
    <>
      {error}
      {mode === "web" ? <WebUrlFrame artifact={artifact} frameCount={frameCount} /> : <Content artifact={artifact} loaded={loaded} onOpenLink={onOpenLink} />}
    </>
  );
}

function WebUrlFrame({ artifact, frameCount }: { artifact: TaskArtifact; frameCount: number }) {
  const url = normalize_web_link(artifact.url);
  return url === null ? null : <WebFrame key={frameCount} url={url} name={artifact.name} />;
}

function Content({ artifact, loaded, onOpenLink }: Omit<Props, "frameCount">) {
  const { content, reload } = loaded;
  if (content.image !== null) return <ImageView key={content.revision} src={content.image} name={artifact.name} onReload={reload} />;
  if (content.pdf_size !== null && artifact.path !== undefined) {
    return (
      <LazyArtifactPdf
        directory={artifact.directory}
        path={artifact.path}
        bytes={content.pdf_size}
        allowLarge={content.large_key === content.key}
        revision={content.revision}
      />
    );
  }
  if (content.text === null) return null;
  if (content.view === "source") return <Preformatted text={content.text} />;
  if (artifact.kind === "html") return <HtmlFrame key={content.revision} text={content.text} name={artifact.name} />;
  if (artifact.kind === "markdown") {
    return (
      <div className="preview-markdown">
        <LazyMarkdownMessage text={content.text} onOpenLink={onOpenLink} />
      </div>
    );
  }
  return <Preformatted text={content.text} />;
}
