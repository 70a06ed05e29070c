// @vitest-environment node
import "fake-indexeddb/auto";
import { describe, expect, it } from "vitest";
import { choose_background_image, read_background_image_url } from "./background_images";

const unsupported = "This file is not a supported image, or its contents are damaged.";

// The page's tests run as the browser preview.
describe("the browser preview's background image", () => {
  it.each<[string, File, string]>([
    ["an empty file", new File([], "empty.png"), unsupported],
    ["a text file named .png", new File(["just some text, not an image"], "notes.png", { type: "image/png" }), unsupported],
    ["a file over 32 MB", new File([new Uint8Array(33_554_433)], "huge.png"), "The background image exceeds 32 MB. Choose a smaller image."],
  ])("refuses %s", async (_name, file, message) => {
    await expect(choose_background_image(file)).rejects.toThrow(message);
  });

  it.each<[string, string, string]>([
    ["a native path", "/home/someone/.local/share/veltrane/appearance/backgrounds/x/a.png",
      "This background image can only be read in its original app or browser. Choose the image again."],
    ["a preview key whose image is gone", "preview-background:0F8FAD5B-D9CB-469F-A165-70867728950E",
      "The background image is missing. Browser storage may have been cleared. Choose the image again."],
  ])("refuses to read %s", async (_name, path, message) => {
    await expect(read_background_image_url({ name: "a.png", path })).rejects.toThrow(message);
  });
});
