import { useState } from "react";
import type { TaskArtifact } from "../../artifacts";
import { use_language } from "../../i18n/LanguageProvider";
import { normalize_web_link } from "../../shell/web_link";
import type { BothTexts } from "../../text/both_texts";
import { AddressBar } from "./AddressBar";
import { PreviewBody } from "./PreviewBody";
import { preview_mode, type PreviewMode } from "./preview_model";
import { PREVIEW_TEXTS as T } from "./preview_texts";
import { PreviewToolbar } from "./PreviewToolbar";
import { use_artifact_content } from "./use_artifact_content";
import "./preview.css";

interface Props {
  readonly artifact: TaskArtifact;
  readonly onSaved?: (artifact: TaskArtifact, path: string) => Promise<void>;
  // A link clicked in a previewed Markdown document.
  readonly onOpenLink?: (target: string) => void;
  // A typed web address; without it there is no address bar.
  readonly onOpenUrl?: (url: string) => void;
}

function footer(artifact: TaskArtifact, mode: PreviewMode): BothTexts {
  if (mode === "web") return T.footer_web;
  if (mode === "pdf") return T.footer_pdf;
  if (artifact.kind === "html") return T.footer_html;
  return mode === "inline" ? T.footer_inline : T.footer_file;
}

// The "Artifact preview" tab's content for one artifact.
export function ArtifactPreview({ artifact, onSaved, onOpenLink, onOpenUrl }: Props) {
  const { pick_text: pick } = use_language();
  const loaded = use_artifact_content(artifact);
  const mode = preview_mode(artifact);
  const [frames, set_frames] = useState(0);
  return (
    <section className="artifact-preview" data-mode={mode} aria-label={artifact.name}>
      {onOpenUrl !== undefined && (
        <AddressBar address={mode === "web" ? normalize_web_link(artifact.url) ?? artifact.url : undefined} onOpenUrl={onOpenUrl} />
      )}
      <PreviewToolbar artifact={artifact} mode={mode} loaded={loaded} onRefreshWeb={() => set_frames((count) => count + 1)} onSaved={onSaved} />
      {/* A stop of Tab where the document itself scrolls here (a PDF's pages and a web page take the focus
          themselves), so that the keyboard scrolls a long one holding no control. */}
      <div className="preview-content" tabIndex={mode === "pdf" || mode === "web" ? undefined : 0}>
        <PreviewBody artifact={artifact} loaded={loaded} frameCount={frames} onOpenLink={onOpenLink} />
      </div>
      <p className="preview-footer">{pick(footer(artifact, mode))}</p>
    </section>
  );
}

// The tab while no artifact is chosen.
export function EmptyArtifactPreview({ onOpenUrl }: { readonly onOpenUrl?: (url: string) => void }) {
  const { pick_text: pick } = use_language();
  return (
    <section className="artifact-preview" data-mode="empty">
      {onOpenUrl !== undefined && <AddressBar onOpenUrl={onOpenUrl} />}
      <p className="preview-empty">{pick(T.empty)}</p>
    </section>
  );
}
