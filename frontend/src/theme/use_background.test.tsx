import { act, cleanup, renderHook } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { deferred, type Deferred } from "../test-support/storage";
import { clamp_percent, use_background } from "./use_background";

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

// jsdom loads no image: each is loaded at once with this size.
function image_size(width: number, height: number) {
  const prototype = HTMLImageElement.prototype;
  for (const [key, value] of [["complete", true], ["naturalWidth", width], ["naturalHeight", height]] as const) {
    Object.defineProperty(prototype, key, { configurable: true, get: () => value });
  }
}

describe("an opacity setting", () => {
  it.each<[unknown, number]>([[150, 100], [-5, 0], ["50", 85], [Number.NaN, 85], [undefined, 85], [42.5, 42.5]])("%s reads as %s", (value, percent) => {
    expect(clamp_percent(value, 85)).toBe(percent);
  });
});

describe("the background load", () => {
  it("shows the latest image only, releases a dropped one's URL and reports a failure without \"Error: \"", async () => {
    const answers = new Map<string, Deferred<string>>();
    const read = vi.fn((image: { path: string }) => {
      const answer = deferred<string>();
      answers.set(image.path, answer);
      return answer.promise;
    });
    // jsdom neither releases object URLs nor decodes images.
    const revoked = vi.fn();
    vi.stubGlobal("URL", Object.assign(class extends URL {}, { revokeObjectURL: revoked }));
    HTMLImageElement.prototype.decode = () => Promise.resolve();
    image_size(1, 1);
    const image = (path: string) => ({ backgroundImage: { name: path, path } });
    const { result, rerender } = renderHook((settings) => use_background(settings, read), { initialProps: image("a") });
    rerender(image("b"));
    await act(async () => answers.get("a")!.resolve("blob:a"));
    await act(async () => answers.get("b")!.resolve("blob:b"));
    const shown = [result.current.src, result.current.loading, document.documentElement.dataset.appBackground, revoked.mock.calls.flat()];
    rerender(image("c"));
    await act(async () => answers.get("c")!.reject("Error: The background image is missing."));
    expect([shown, result.current.src, result.current.error, document.documentElement.dataset.appBackground, revoked.mock.calls.flat()]).toEqual([
      ["blob:b", false, "ready", ["blob:a"]], null, "The background image is missing.", undefined, ["blob:a", "blob:b"],
    ]);
  });

  it("refuses an image that declares more pixels than may be drawn before its pixels are made", async () => {
    image_size(20000, 20000);
    const decode = vi.fn(() => Promise.resolve());
    HTMLImageElement.prototype.decode = decode;
    const read = () => Promise.resolve("asset://localhost/bomb.png");
    const settings = { backgroundImage: { name: "bomb.png", path: "bomb.png" } };
    const { result } = renderHook(() => use_background(settings, read));
    await act(async () => undefined);
    expect([result.current.src, result.current.error, decode.mock.calls.length])
      .toEqual([null, "Image is too large to display: 20000 × 20000 pixels, above the limit of 50 million pixels.", 0]);
  });
});
