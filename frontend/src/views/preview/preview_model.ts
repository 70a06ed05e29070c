// What the preview makes of an artifact before anything is read: how it is
// shown, the key that resets its state, the texts of its size and location,
// and what its copy action copies.
import type { TaskArtifact } from "../../artifacts";
import type { BothTexts, Language } from "../../text/both_texts";
import { normalize_web_link } from "../../shell/web_link";
import { PREVIEW_TEXTS as T } from "./preview_texts";

// A web page, a local image or PDF read through the native side, any other
// local file read as text, or a reply's inline document.
export type PreviewMode = "web" | "image" | "pdf" | "file" | "inline";

const IMAGE_ENDINGS = /\.(png|jpe?g|gif|webp|bmp|ico|avif|tiff?|heic|heif)$/i;
const PDF_ENDING = /\.pdf$/i;

export function preview_mode(artifact: TaskArtifact): PreviewMode {
  if (artifact.url !== undefined) return "web";
  // Inline content is shown as it is, whatever its name says.
  if (artifact.content !== undefined) return "inline";
  const named = artifact.path ?? artifact.name;
  if (IMAGE_ENDINGS.test(named)) return "image";
  if (PDF_ENDING.test(named)) return "pdf";
  return "file";
}

// Everything the preview keeps is kept for one view key.
export function preview_view_key(artifact: TaskArtifact): string {
  const url = artifact.url === undefined ? "" : normalize_web_link(artifact.url) ?? "";
  return JSON.stringify([artifact.id, artifact.path ?? "", artifact.directory, url]);
}

export const PREVIEW_LIMIT_BYTES = 500 * 1_048_576;

// Whole mebibytes with at most one decimal, in the language's number format.
export function size_in_mb(bytes: number, language: Language): string {
  return new Intl.NumberFormat(language === "zh" ? "zh-CN" : "en-US", { maximumFractionDigits: 1 }).format(bytes / 1_048_576);
}

// Where a file is: its path when absolute, else below its directory.
export function artifact_location(artifact: TaskArtifact): string | BothTexts {
  const { path } = artifact;
  if (path === undefined || path === "") return T.inline_location;
  return path.startsWith("/") ? path : `${artifact.directory}/${path}`;
}

// The copy action: the address of a web page, the location of an image or
// a PDF, else the text.
export function copy_choice(artifact: TaskArtifact, mode: PreviewMode, text: string | null):
  { readonly label: BothTexts; readonly text: string | null } {
  if (mode === "web") return { label: T.copy_link, text: normalize_web_link(artifact.url) ?? artifact.url ?? "" };
  if (mode === "image" || mode === "pdf") {
    const location = artifact_location(artifact);
    return { label: T.copy_path, text: typeof location === "string" ? location : null };
  }
  return { label: T.copy_content, text };
}
