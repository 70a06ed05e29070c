import { lazy, Suspense } from "react";
import { use_language } from "../../i18n/LanguageProvider";
import type { ArtifactPdfProps } from "./ArtifactPdf";
import { PDF_TEXTS as T } from "./preview_texts";

// The PDF view and its renderer are a chunk of their own, fetched when the first PDF is shown.
export const load_artifact_pdf = () => import("./ArtifactPdf");

const ArtifactPdf = lazy(() => load_artifact_pdf().then((module) => ({ default: module.ArtifactPdf })));

export function LazyArtifactPdf(props: ArtifactPdfProps) {
  const { pick_text: pick } = use_language();
  return (
    <Suspense fallback={<p className="preview-quiet" role="status">{pick(T.loading_viewer)}</p>}>
      <ArtifactPdf {...props} />
    </Suspense>
  );
}
