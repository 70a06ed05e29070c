// @vitest-environment node
import { describe, expect, it } from "vitest";
import { NoticeChannel } from "./notices";

describe("the notice channel", () => {
  it("keeps notices in order, tells listeners, and leaves the list as is for an unknown dismissal", () => {
    const channel = new NoticeChannel();
    let heard = 0;
    const stop = channel.subscribe(() => (heard += 1));
    channel.post("one");
    channel.post("two");
    const [first] = channel.get();
    channel.dismiss(first.id);
    const after = channel.get();
    channel.dismiss(999);
    stop();
    channel.post("three");
    expect([after.map((notice) => notice.text), channel.get() === after, heard]).toEqual([["two"], false, 3]);
    expect(after).toEqual([{ id: 2, text: "two", kind: "info" }]);
  });

  it("carries an error's kind and an action beside the text", () => {
    const channel = new NoticeChannel();
    const run = () => undefined;
    channel.post("failed", { kind: "error" });
    channel.post("Veltrane 9.9.9 is available", { action: { label: "View update", run } });
    expect(channel.get()).toEqual([
      { id: 1, text: "failed", kind: "error" },
      { id: 2, text: "Veltrane 9.9.9 is available", kind: "info", action: { label: "View update", run } },
    ]);
  });
});
