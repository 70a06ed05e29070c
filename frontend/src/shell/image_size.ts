// How many pixels an image says it has, read from its header before the
// engine sees it: a small file can declare a huge picture (a 1 MB PNG of
// 20000 x 20000 decodes to 1.6 GB), and the engine decodes whatever it is
// given on the page's one thread. Images the page draws pass this bound first.

import type { BothTexts } from "../text/both_texts";

// 50 million pixels: a 48-megapixel photo still shows (about 200 MB decoded).
export const MAX_DRAWN_PIXELS = 50_000_000;

export interface ImageSize {
  readonly width: number;
  readonly height: number;
}

// The bytes from `offset`, at most `length` of them (fewer at the end).
type ByteSource = (offset: number, length: number) => Uint8Array;

const u16be = (b: Uint8Array, at: number) => (b[at] << 8) | b[at + 1];
const u16le = (b: Uint8Array, at: number) => b[at] | (b[at + 1] << 8);
const u24le = (b: Uint8Array, at: number) => b[at] | (b[at + 1] << 8) | (b[at + 2] << 16);
const u32be = (b: Uint8Array, at: number) => ((b[at] << 24) >>> 0) + ((b[at + 1] << 16) | (b[at + 2] << 8) | b[at + 3]);
const u32le = (b: Uint8Array, at: number) => ((b[at + 3] << 24) >>> 0) + ((b[at + 2] << 16) | (b[at + 1] << 8) | b[at]);
const i32le = (b: Uint8Array, at: number) => b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (b[at + 3] << 24);
const ascii = (b: Uint8Array, at: number, text: string) =>
  b.length >= at + text.length && [...text].every((char, index) => b[at + index] === char.charCodeAt(0));
const PNG_SIGNATURE = "\x89PNG\r\n\x1a\n";

function png_size(head: Uint8Array): ImageSize | null {
  if (!ascii(head, 0, PNG_SIGNATURE) || !ascii(head, 12, "IHDR") || head.length < 24) return null;
  return { width: u32be(head, 16), height: u32be(head, 20) };
}

// Frame headers (SOF0 to SOF15 but the table markers C4, C8 and CC) after
// whatever segments come first.
function jpeg_size(read: ByteSource): ImageSize | null {
  let at = 2;
  for (let segments = 0; segments < 10_000; segments += 1) {
    const marker = read(at, 9);
    if (marker.length < 4 || marker[0] !== 0xff) return null;
    const kind = marker[1];
    if (kind === 0xff) {
      at += 1;  // fill byte
      continue;
    }
    if (kind === 0x01 || (kind >= 0xd0 && kind <= 0xd8)) {
      at += 2;
      continue;
    }
    if (kind >= 0xc0 && kind <= 0xcf && kind !== 0xc4 && kind !== 0xc8 && kind !== 0xcc) {
      return marker.length < 9 ? null : { width: u16be(marker, 7), height: u16be(marker, 5) };
    }
    if (kind === 0xd9 || kind === 0xda) return null;  // the image data came without a frame header
    at += 2 + u16be(marker, 2);
  }
  return null;
}

function webp_size(head: Uint8Array): ImageSize | null {
  if (head.length < 30) return null;
  if (ascii(head, 12, "VP8X")) return { width: u24le(head, 24) + 1, height: u24le(head, 27) + 1 };
  if (ascii(head, 12, "VP8L")) {
    const bits = u32le(head, 21);
    return { width: (bits & 0x3fff) + 1, height: ((bits >>> 14) & 0x3fff) + 1 };
  }
  if (ascii(head, 12, "VP8 ")) return { width: u16le(head, 26) & 0x3fff, height: u16le(head, 28) & 0x3fff };
  return null;
}

function bmp_size(head: Uint8Array): ImageSize | null {
  if (head.length < 26) return null;
  if (u32le(head, 14) === 12) return { width: u16le(head, 18), height: u16le(head, 20) };
  return { width: Math.abs(i32le(head, 18)), height: Math.abs(i32le(head, 22)) };
}

// The largest picture of an icon: its entries are at most 256 pixels a side,
// but one stored as a PNG says its own size.
function icon_size(read: ByteSource): ImageSize | null {
  const count = u16le(read(4, 2), 0);
  let largest: ImageSize | null = null;
  for (let index = 0; index < count; index += 1) {
    const entry = read(6 + 16 * index, 16);
    if (entry.length < 16) return null;
    const png = png_size(read(u32le(entry, 12), 24));
    const size = png ?? { width: entry[0] || 256, height: entry[1] || 256 };
    if (largest === null || size.width * size.height > largest.width * largest.height) largest = size;
  }
  return largest;
}

// The largest of the picture sizes ("ispe" boxes) an AVIF file declares in
// its first MiB, where its metadata is.
function avif_size(read: ByteSource): ImageSize | null {
  const head = read(0, 1 << 20);
  let largest: ImageSize | null = null;
  for (let at = 4; at + 16 <= head.length; at += 1) {
    if (head[at] !== 0x69 || !ascii(head, at, "ispe")) continue;
    const size = { width: u32be(head, at + 8), height: u32be(head, at + 12) };
    if (largest === null || size.width * size.height > largest.width * largest.height) largest = size;
  }
  return largest;
}

// The size an image file declares, or null when its header cannot be read.
export function declared_image_size(read: ByteSource): ImageSize | null {
  const head = read(0, 32);
  if (ascii(head, 0, PNG_SIGNATURE)) return png_size(head);
  if (head[0] === 0xff && head[1] === 0xd8 && head[2] === 0xff) return jpeg_size(read);
  if (ascii(head, 0, "GIF87a") || ascii(head, 0, "GIF89a")) return head.length < 10 ? null : { width: u16le(head, 6), height: u16le(head, 8) };
  if (ascii(head, 0, "RIFF") && ascii(head, 8, "WEBP")) return webp_size(head);
  if (ascii(head, 0, "BM")) return bmp_size(head);
  if (head[0] === 0 && head[1] === 0 && head[2] === 1 && head[3] === 0) return icon_size(read);
  if (ascii(head, 4, "ftyp")) return avif_size(read);
  return null;
}

// A base64 data URL's bytes, decoded only where they are read.
function data_url_source(url: string): ByteSource | null {
  const comma = url.indexOf(",");
  if (!url.startsWith("data:") || comma < 0 || !url.slice(0, comma).endsWith(";base64")) return null;
  return (offset, length) => {
    const first = Math.floor(offset / 3);
    const last = Math.ceil((offset + length) / 3);
    let text: string;
    try {
      text = atob(url.slice(comma + 1 + first * 4, comma + 1 + last * 4));
    } catch {
      return new Uint8Array(0);
    }
    const bytes = Uint8Array.from(text, (char) => char.charCodeAt(0));
    return bytes.subarray(offset - first * 3, offset - first * 3 + length);
  };
}

// What a data URL's image amounts to before it is drawn: fits, declares too
// many pixels, or has no header this reads (which the engine would not
// decode either).
export type DrawCheck =
  | { readonly verdict: "fits" }
  | { readonly verdict: "too_large"; readonly size: ImageSize }
  | { readonly verdict: "unreadable" };

export function check_image_data_url(url: string): DrawCheck {
  const source = data_url_source(url);
  const size = source === null ? null : declared_image_size(source);
  if (size === null || size.width <= 0 || size.height <= 0) return { verdict: "unreadable" };
  return size.width * size.height > MAX_DRAWN_PIXELS ? { verdict: "too_large", size } : { verdict: "fits" };
}

export function image_too_large_texts(size: ImageSize): BothTexts {
  return {
    zh: `图片过大，无法显示：${size.width} × ${size.height} 像素，超过 ${MAX_DRAWN_PIXELS / 10_000} 万像素的上限。`,
    en: `Image is too large to display: ${size.width} × ${size.height} pixels, above the limit of ${MAX_DRAWN_PIXELS / 1_000_000} million pixels.`,
  };
}
