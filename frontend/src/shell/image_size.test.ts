// @vitest-environment node
import { describe, expect, it } from "vitest";
import { png_header } from "../test-support/image_headers";
import { check_image_data_url, MAX_DRAWN_PIXELS } from "./image_size";

const be32 = (n: number) => [(n >>> 24) & 255, (n >>> 16) & 255, (n >>> 8) & 255, n & 255];
const le16 = (n: number) => [n & 255, (n >>> 8) & 255];
const le24 = (n: number) => [n & 255, (n >>> 8) & 255, (n >>> 16) & 255];
const le32 = (n: number) => [...le16(n & 0xffff), ...le16(n >>> 16)];
const text = (value: string) => [...value].map((char) => char.charCodeAt(0));
const data_url = (type: string, bytes: number[]) => `data:${type};base64,${btoa(bytes.map((byte) => String.fromCharCode(byte)).join(""))}`;

const png = png_header;
// A JPEG whose frame header comes after 70 KB of metadata, as a camera's may.
const jpeg = (width: number, height: number, frame = 0xc2) => [
  0xff, 0xd8, 0xff, 0xe1, 0xff, 0xff, ...new Array<number>(0xfffd).fill(0), 0xff, 0xe2, 0x13, 0x88, ...new Array<number>(0x1386).fill(0),
  0xff, 0xc4, 0, 4, 0, 0, 0xff, frame, 0, 17, 8, (height >> 8) & 255, height & 255, (width >> 8) & 255, width & 255, 3,
];
const webp = (chunk: string, body: number[]) => [...text("RIFF"), 0, 0, 0, 0, ...text("WEBP"), ...text(chunk), 0, 0, 0, 0, ...body, ...new Array<number>(16).fill(0)];
const vp8l = (width: number, height: number) => [0x2f, ...le32(((width - 1) | ((height - 1) << 14)) >>> 0)];
const icon = (entry: number[]) => [0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 1, 0, 32, 0, 0, 0, 0, 0, ...le32(22), ...entry];
const avif = (width: number, height: number) => [0, 0, 0, 24, ...text("ftypavif"), 0, 0, 0, 0, ...text("mif1avif"), 0, 0, 0, 20, ...text("ispe"), 0, 0, 0, 0, ...be32(width), ...be32(height)];

describe("the pixels an image declares before it is drawn", () => {
  it.each<[string, string, "fits" | "too_large" | "unreadable", { width: number; height: number } | undefined]>([
    ["a PNG of one pixel", data_url("image/png", png(1, 1)), "fits", undefined],
    ["a PNG of 20000 x 20000", data_url("image/png", png(20000, 20000)), "too_large", { width: 20000, height: 20000 }],
    ["a PNG just at the limit", data_url("image/png", png(10000, MAX_DRAWN_PIXELS / 10000)), "fits", undefined],
    ["a PNG one row past it", data_url("image/png", png(10000, MAX_DRAWN_PIXELS / 10000 + 1)), "too_large", { width: 10000, height: 5001 }],
    ["a progressive JPEG behind long metadata", data_url("image/jpeg", jpeg(30000, 30000)), "too_large", { width: 30000, height: 30000 }],
    ["a baseline JPEG of 4000 x 3000", data_url("image/jpeg", jpeg(4000, 3000, 0xc0)), "fits", undefined],
    ["a GIF of 65535 x 65535", data_url("image/gif", [...text("GIF89a"), ...le16(65535), ...le16(65535), 0, 0, 0]), "too_large", { width: 65535, height: 65535 }],
    ["an extended WebP", data_url("image/webp", webp("VP8X", [0, 0, 0, 0, ...le24(19999), ...le24(19999)])), "too_large", { width: 20000, height: 20000 }],
    ["a lossless WebP", data_url("image/webp", webp("VP8L", vp8l(16384, 16384))), "too_large", { width: 16384, height: 16384 }],
    ["a lossy WebP", data_url("image/webp", webp("VP8 ", [0, 0, 0, 0x9d, 0x01, 0x2a, ...le16(640), ...le16(480)])), "fits", undefined],
    ["a BMP stored top-down", data_url("image/bmp", [...text("BM"), ...new Array<number>(12).fill(0), ...le32(40), ...le32(30000), ...le32(-30000 >>> 0)]), "too_large", { width: 30000, height: 30000 }],
    ["an icon holding a huge PNG", data_url("image/x-icon", icon(png(20000, 20000))), "too_large", { width: 20000, height: 20000 }],
    ["an AVIF declaring a huge picture", data_url("image/avif", avif(20000, 20000)), "too_large", { width: 20000, height: 20000 }],
    ["a PNG cut before its header", "data:image/png;base64,iVBORw0KGgo=", "unreadable", undefined],
    ["a PNG of no pixels", data_url("image/png", png(0, 10)), "unreadable", undefined],
    ["something else", data_url("image/png", text("hello world, not an image at all")), "unreadable", undefined],
    ["a URL that is not base64 data", "asset://localhost/x.png", "unreadable", undefined],
  ])("%s", (_name, url, verdict, size) => {
    expect(check_image_data_url(url)).toEqual(size === undefined ? { verdict } : { verdict, size });
  });
});
