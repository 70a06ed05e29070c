import { file_kind, FOLDER_KIND, type FileKind } from "../../artifacts/file_kind";
import { use_language } from "../../i18n/LanguageProvider";

// Marks drawn as text, so nothing can fail to load.
const marks: Record<string, string> = {
  folder: "▤",
  web: "◍",
  html: "<>",
  markdown: "M↓",
  stylesheet: "#",
  component: "⚛",
  "script-language": "JS",
  "typed-script": "TS",
  code: "{}",
  json: "{ }",
  config: "⚙",
  script: "$",
  image: "▣",
  spreadsheet: "▦",
  pdf: "PDF",
  document: "≡",
  archive: "▥",
  audio: "♪",
  video: "▶",
  file: "▯",
};

// The icon of a file by its name (a folder's own icon for a folder), labelled
// with the kind; an artifact's preview kind picks the web page's row, or the
// document rows for a name without their extension.
export function FileKindIcon({ name, folder = false, kind: preview_kind }: { name: string; folder?: boolean; kind?: string }) {
  const { pick_text: pick } = use_language();
  const kind: FileKind = folder ? FOLDER_KIND : file_kind(name, preview_kind);
  return (
    <span className="file-kind-icon" data-tone={kind.tone} data-icon={kind.icon} role="img" aria-label={pick(kind.label)} title={pick(kind.label)}>
      {marks[kind.icon] ?? marks.file}
    </span>
  );
}
