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
    expect(after).toEqual([{ id: 2, text: "two" }]);
  });
});
