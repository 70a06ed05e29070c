// One rule for every link target in rendered text: a web link, a local file
// path, or nothing. The same rule decides what a click opens and which
// references a reply contributes to a task's artifacts.
import { normalize_web_link } from "../shell/web_link";

export type LinkTarget = string;

const control = /[\u0000-\u001f\u007f]/;
const scheme = /^[A-Za-z][A-Za-z0-9+.-]*:/;
const line_suffix = /:\d+(?::\d+)?$/;
const short_extension = /\.[A-Za-z0-9]{1,12}$/;
// Names that count as files even without a directory part.
const known_extension =
  /\.(?:html|htm|md|markdown|mdown|txt|json|jsonl|csv|tsv|xml|yaml|yml|toml|css|js|cjs|mjs|jsx|ts|tsx|py|rs|go|sh|sql|pdf|doc|docx|xls|xlsx|ppt|pptx|png|jpg|jpeg|svg|webp|gif|zip|mp3|mp4|wav)$/i;

function decode(text: string): string {
  try {
    return decodeURIComponent(text);
  } catch {
    return text;
  }
}

function file_url_path(text: string): string | null {
  let url: URL;
  try {
    url = new URL(text);
  } catch {
    return null;
  }
  if (url.hostname !== "" && url.hostname !== "localhost") return null;
  try {
    return decodeURIComponent(url.pathname);
  } catch {
    return null;
  }
}

// A local path named by `text`, or null. Strict asks for something that looks
// like a file name; loose accepts any plain path.
export function local_path_target(text: string, strict = true): string | null {
  let path = text.trim();
  if (path.startsWith("<")) path = path.slice(1);
  if (path.endsWith(">")) path = path.slice(0, -1);
  if (/^file:/i.test(path)) {
    const decoded = file_url_path(path);
    if (decoded === null) return null;
    path = decoded;
  } else {
    path = decode(path);
  }
  const cut = path.search(/[?#]/);
  if (cut >= 0) path = path.slice(0, cut);
  path = path.replace(line_suffix, "");
  if (path === "" || control.test(path) || /[<>\\]/.test(path) || scheme.test(path) || path.startsWith("//")) return null;
  if (strict) {
    if (!short_extension.test(path)) return null;
    if (!path.includes("/") && (/\s/.test(path) || !known_extension.test(path))) return null;
  }
  return path.startsWith("./") ? path.slice(2) : path;
}

// A link's target and whether it is a web link, as `is_web_target` would
// say of it, told without parsing the target again.
export interface ResolvedLink {
  readonly target: LinkTarget;
  readonly web: boolean;
}

// A normalized web link, a local path, or null for anything else (anchors,
// other schemes, text that names nothing).
export function resolve_link(target: string, loose = true): ResolvedLink | null {
  if (target.startsWith("#")) return null;
  const web = normalize_web_link(target);
  if (web !== null) return { target: web, web: true };
  if (!loose && !target.includes("/") && !/%2f/i.test(target)) return null;
  const path = local_path_target(target, !loose);
  // A path such as "./http://…" reads as a web link once its "./" is gone,
  // and is opened as one.
  return path === null ? null : { target: path, web: is_web_target(path) };
}

export function resolve_link_target(target: string, loose = true): LinkTarget | null {
  return resolve_link(target, loose)?.target ?? null;
}

export function is_web_target(target: string): boolean {
  return normalize_web_link(target) !== null;
}

// What a rendered link or image points at: anchors stay, anything with a
// control character or without a resolvable target becomes empty.
export function message_url_transform(url: string): string {
  if (control.test(url)) return "";
  if (url.startsWith("#")) return url;
  return resolve_link_target(url) ?? "";
}
