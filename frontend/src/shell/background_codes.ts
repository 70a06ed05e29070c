// What a background image's failure means and what a file's first bytes say
// it is: the native commands answer codes, not words, and the browser preview
// checks the bytes itself.
import type { BothTexts } from "../text/both_texts";

export const BACKGROUND_MESSAGES = {
  image_not_found: {
    zh: "背景图片不存在或无法访问。请选择其他图片。",
    en: "The background image does not exist or cannot be accessed. Choose another image.",
  },
  image_read_failed: { zh: "无法读取背景图片。", en: "Could not read the background image." },
  not_an_image_file: { zh: "该路径不是图片文件。", en: "This path is not an image file." },
  image_too_large: { zh: "背景图片超过 32 MB。请选择较小的图片。", en: "The background image exceeds 32 MB. Choose a smaller image." },
  image_corrupt: { zh: "背景图片已损坏，无法显示。", en: "The background image is corrupted and cannot be displayed." },
  storage_path_invalid: { zh: "背景图片的存储路径无效。", en: "The background image storage path is invalid." },
  missing_absolute_path: { zh: "背景图片缺少本地绝对路径。", en: "The background image is missing an absolute local path." },
  invalid_file_name: { zh: "背景图片的文件名无效。", en: "The background image file name is invalid." },
  path_contains_traversal: { zh: "背景图片路径无效。请选择其他图片。", en: "The background image path is invalid. Choose another image." },
  outside_managed_directory: { zh: "只能读取由应用管理的背景图片。", en: "Only app-managed background images can be read." },
} as const satisfies Record<string, BothTexts>;

export type BackgroundErrorCode = keyof typeof BACKGROUND_MESSAGES;

export const UNKNOWN_BACKGROUND_FAILURE: BothTexts = {
  zh: "无法加载背景图片。请重试或选择其他图片。",
  en: "The background image could not be loaded. Retry or choose another image.",
};

const is_code = (text: string): text is BackgroundErrorCode => Object.hasOwn(BACKGROUND_MESSAGES, text);

// The code a rejection carries, looked for at most three levels deep: in a
// text (without a leading "Error:"), in JSON text, in an error's message, and
// in an object's `error`, `code` and then `message` members.
export function background_error_code(value: unknown, depth = 0): BackgroundErrorCode | null {
  if (depth > 3) return null;
  if (typeof value === "string") {
    const text = value.trim().replace(/^Error:\s*/, "");
    if (is_code(text)) return text;
    if (text.startsWith("{") || text.startsWith("[")) {
      try {
        return background_error_code(JSON.parse(text) as unknown, depth + 1);
      } catch {
        return null;
      }
    }
    return null;
  }
  if (value instanceof Error) return background_error_code(value.message, depth + 1);
  if (typeof value !== "object" || value === null) return null;
  const record = value as Record<string, unknown>;
  for (const member of ["error", "code", "message"] as const) {
    const found = member === "message" && typeof record[member] !== "string" ? null : background_error_code(record[member], depth + 1);
    if (found !== null) return found;
  }
  return null;
}

export function background_failure_texts(error: unknown): BothTexts {
  const code = background_error_code(error);
  return code === null ? UNKNOWN_BACKGROUND_FAILURE : BACKGROUND_MESSAGES[code];
}

const ascii_at = (bytes: Uint8Array, offset: number, text: string) =>
  bytes.length >= offset + text.length && [...text].every((char, index) => bytes[offset + index] === char.charCodeAt(0));
const bytes_at = (bytes: Uint8Array, offset: number, expected: readonly number[]) =>
  bytes.length >= offset + expected.length && expected.every((byte, index) => bytes[offset + index] === byte);

const HEIC_BRANDS = ["heic", "heix", "hevc", "hevx", "heim", "heis", "mif1", "msf1"];

// The image type a file's first bytes announce, or null for anything else.
export function sniff_image_type(bytes: Uint8Array): string | null {
  if (bytes_at(bytes, 0, [137, 80, 78, 71, 13, 10, 26, 10])) return "image/png";
  if (bytes_at(bytes, 0, [255, 216, 255])) return "image/jpeg";
  if (ascii_at(bytes, 0, "GIF87a") || ascii_at(bytes, 0, "GIF89a")) return "image/gif";
  if (ascii_at(bytes, 0, "RIFF") && ascii_at(bytes, 8, "WEBP")) return "image/webp";
  if (ascii_at(bytes, 0, "BM")) return "image/bmp";
  if (bytes_at(bytes, 0, [0, 0, 1, 0])) return "image/x-icon";
  if (bytes_at(bytes, 0, [73, 73, 42, 0]) || bytes_at(bytes, 0, [77, 77, 0, 42])) return "image/tiff";
  if (ascii_at(bytes, 4, "ftyp")) {
    if (ascii_at(bytes, 8, "avif") || ascii_at(bytes, 8, "avis")) return "image/avif";
    if (HEIC_BRANDS.some((brand) => ascii_at(bytes, 8, brand))) return "image/heic";
  }
  return null;
}
