import { act, cleanup, screen } from "@testing-library/react";
import { afterEach, expect, it, vi } from "vitest";
import type { TaskArtifact } from "../../artifacts";
import { render_english } from "../../test-support/render_english";
import { ArtifactChips, CHIPS_PER_FRAME } from "./ArtifactChips";

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

const artifact = (n: number): TaskArtifact => ({
  id: `["t","r","https://example.com/${n}"]`, name: `page-${n}.html`, kind: "web", source: "reply", url: `https://example.com/${n}`,
  directory: "/w", runId: "r", sourceId: "m", createdAt: "2026-01-01T00:00:00.000Z",
});

// A long reply's hundred chips laid out in one frame held it for tens of
// milliseconds: they come a few dozen a frame, in their order.
it("adds a long reply's chips a few dozen a frame, in their order, until all are in", async () => {
  const frames: FrameRequestCallback[] = [];
  vi.stubGlobal("requestAnimationFrame", (callback: FrameRequestCallback) => frames.push(callback));
  vi.spyOn(document, "visibilityState", "get").mockReturnValue("visible");
  const artifacts = Array.from({ length: 2 * CHIPS_PER_FRAME + 5 }, (_, n) => artifact(n));
  await render_english(<ArtifactChips artifacts={artifacts} onOpen={() => undefined} />);
  const shown = () => screen.queryAllByRole("button").map((chip) => chip.getAttribute("aria-label"));
  const names = artifacts.map((each) => `Preview ${each.name}`);
  for (const count of [CHIPS_PER_FRAME, 2 * CHIPS_PER_FRAME, artifacts.length]) {
    expect(shown()).toEqual(names.slice(0, count));
    await act(async () => {
      for (const frame of frames.splice(0)) frame(performance.now());
      await new Promise((done) => setTimeout(done, 0));
    });
  }
  expect(frames).toEqual([]);
});

// Two long replies whose links were read together each drew a frame's share
// of chips in the same frame.
it("shares a frame's chips between the replies drawn in it", async () => {
  const frames: FrameRequestCallback[] = [];
  vi.stubGlobal("requestAnimationFrame", (callback: FrameRequestCallback) => frames.push(callback));
  vi.spyOn(document, "visibilityState", "get").mockReturnValue("visible");
  const first = Array.from({ length: CHIPS_PER_FRAME - 4 }, (_, n) => artifact(n));
  const second = Array.from({ length: CHIPS_PER_FRAME }, (_, n) => artifact(100 + n));
  await render_english(
    <>
      <ArtifactChips artifacts={first} onOpen={() => undefined} />
      <ArtifactChips artifacts={second} onOpen={() => undefined} />
    </>,
  );
  const lists = () => screen.queryAllByRole("list").map((list) => list.querySelectorAll("li").length);
  expect(lists()).toEqual([first.length, 4]);
  await act(async () => {
    for (const frame of frames.splice(0)) frame(performance.now());
    await new Promise((done) => setTimeout(done, 0));
  });
  expect(lists()).toEqual([first.length, second.length]);
});
