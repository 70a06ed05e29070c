import { act, cleanup, renderHook } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { deferred, type Deferred } from "../test-support/storage";
import { clamp_percent, use_background } from "./use_background";

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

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
});
