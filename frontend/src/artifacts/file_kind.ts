import type { BothTexts } from "../text/both_texts";
// What kind of file a name stands for, as its icon and label show it: the
// first row whose extensions hold the name's last extension (lower-cased).

export type FileTone = "orange" | "blue" | "purple" | "cyan" | "yellow" | "green" | "red" | "muted";

export interface FileKind {
  // Names the icon; "file" is the plain one.
  readonly icon: string;
  readonly label: BothTexts;
  readonly tone: FileTone;
}

const row = (icon: string, zh: string, en: string, tone: FileTone, extensions: string) =>
  ({ kind: { icon, label: { zh, en }, tone }, extensions: extensions.split(" ") });

const FILE_KINDS = [
  row("html", "HTML", "HTML", "orange", "html htm"),
  row("markdown", "Markdown", "Markdown", "blue", "md markdown mdown mdx"),
  row("stylesheet", "样式表", "Stylesheet", "purple", "css scss sass less"),
  row("component", "React", "React", "cyan", "jsx tsx"),
  row("script-language", "JavaScript", "JavaScript", "yellow", "js mjs cjs"),
  row("typed-script", "TypeScript", "TypeScript", "blue", "ts mts cts"),
  row("code", "代码文件", "Code file", "blue", "py rs go java c h cpp hpp swift kt rb php vue svelte"),
  row("json", "JSON", "JSON", "yellow", "json jsonc jsonl"),
  row("config", "配置文件", "Configuration file", "blue", "yaml yml toml ini conf config env xml"),
  row("script", "脚本", "Script", "green", "sh bash zsh fish ps1 bat cmd"),
  row("image", "图片", "Image", "purple", "png jpg jpeg gif webp svg avif ico bmp heic"),
  row("spreadsheet", "电子表格", "Spreadsheet", "green", "csv tsv xls xlsx ods"),
  row("pdf", "PDF", "PDF", "red", "pdf"),
  row("document", "文档", "Document", "muted", "txt log rtf doc docx odt"),
  row("archive", "压缩包", "Archive", "orange", "zip gz tgz tar 7z rar bz2 xz"),
  row("audio", "音频", "Audio", "purple", "mp3 wav aac m4a ogg flac"),
  row("video", "视频", "Video", "red", "mp4 mov webm mkv avi"),
] as const;

const PLAIN_FILE: FileKind = { icon: "file", label: { zh: "文件", en: "File" }, tone: "muted" };
export const WEB_PAGE: FileKind = { icon: "web", label: { zh: "网页", en: "Web page" }, tone: "cyan" };
export const FOLDER_KIND: FileKind = { icon: "folder", label: { zh: "文件夹", en: "Folder" }, tone: "blue" };

const BY_EXTENSION = new Map<string, FileKind>();
for (const { kind, extensions } of FILE_KINDS) {
  for (const extension of extensions) if (!BY_EXTENSION.has(extension)) BY_EXTENSION.set(extension, kind);
}

function last_extension(name: string): string {
  const segment = name.slice(name.lastIndexOf("/") + 1);
  const dot = segment.lastIndexOf(".");
  return dot < 0 ? "" : segment.slice(dot + 1).toLowerCase();
}

// `artifact_kind` is the preview's kind of an artifact: an html or markdown
// one takes that row even when its name has another extension.
export function file_kind(name: string, artifact_kind?: string): FileKind {
  if (artifact_kind === "web") return WEB_PAGE;
  const found = BY_EXTENSION.get(last_extension(name));
  if (found !== undefined) return found;
  if (artifact_kind === "html") return BY_EXTENSION.get("html")!;
  if (artifact_kind === "markdown") return BY_EXTENSION.get("md")!;
  return PLAIN_FILE;
}
