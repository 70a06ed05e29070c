// @vitest-environment node
import { describe, expect, it } from "vitest";
import { background_error_code, background_failure_texts, sniff_image_type } from "./background_codes";

const corrupt = "The background image is corrupted and cannot be displayed.";
const unknown = "The background image could not be loaded. Retry or choose another image.";

describe("a background rejection's message", () => {
  it.each<[string, unknown, string]>([
    ["a code after \"Error:\"", "Error: image_corrupt", corrupt],
    ["JSON text with an error member", '{"error":"image_corrupt"}', corrupt],
    ["an object with a code member", { code: "image_corrupt" }, corrupt],
    ["the native rejection", { error: "outside_managed_directory" }, "Only app-managed background images can be read."],
    ["an error object's message", new Error(" image_too_large "), "The background image exceeds 32 MB. Choose a smaller image."],
    ["a message member when the others hold none", { error: 5, message: "Error: not_an_image_file" }, "This path is not an image file."],
    ["an unknown code", "Error: disk_on_fire", unknown],
    ["broken JSON", "{error", unknown],
    ["a code nested beyond three levels", { error: { error: { error: { error: "image_corrupt" } } } }, unknown],
    ["nothing", undefined, unknown],
  ])("%s", (_name, value, message) => {
    expect(background_failure_texts(value).en).toBe(message);
  });

  it("finds a code three levels deep", () => {
    expect(background_error_code({ error: JSON.stringify({ code: "image_corrupt" }) })).toBe("image_corrupt");
  });
});

const header = (...parts: (string | number[])[]) => {
  const bytes = parts.flatMap((part) => (typeof part === "string" ? [...part].map((char) => char.charCodeAt(0)) : part));
  return new Uint8Array([...bytes, ...new Array<number>(Math.max(0, 16 - bytes.length)).fill(0)]);
};

describe("an image's kind from its first 16 bytes", () => {
  it.each<[string, Uint8Array, string | null]>([
    ["PNG", header([137, 80, 78, 71, 13, 10, 26, 10]), "image/png"],
    ["JPEG", header([255, 216, 255, 224]), "image/jpeg"],
    ["GIF", header("GIF89a"), "image/gif"],
    ["WebP", header("RIFF", [1, 2, 3, 4], "WEBP"), "image/webp"],
    ["RIFF that is not WebP", header("RIFF", [1, 2, 3, 4], "WAVE"), null],
    ["BMP", header("BM"), "image/bmp"],
    ["an icon", header([0, 0, 1, 0]), "image/x-icon"],
    ["TIFF, little end first", header([73, 73, 42, 0]), "image/tiff"],
    ["TIFF, big end first", header([77, 77, 0, 42]), "image/tiff"],
    ["AVIF", header([0, 0, 0, 28], "ftypavif"), "image/avif"],
    ["HEIC", header([0, 0, 0, 24], "ftypmif1"), "image/heic"],
    ["an MP4 video", header([0, 0, 0, 24], "ftypisom"), null],
    ["text", header("hello, world"), null],
    ["a short PNG start", new Uint8Array([137, 80, 78]), null],
  ])("%s", (_name, bytes, type) => {
    expect(sniff_image_type(bytes)).toBe(type);
  });
});
