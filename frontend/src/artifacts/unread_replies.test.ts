// @vitest-environment node
import { describe, expect, it, vi } from "vitest";
import { reply, task_of } from "../test-support/artifact_fixtures";

// A reply of many blocks, some with links, one link found twice, a document
// between them.
const long_reply = (run: string) => [
  ...Array.from({ length: 60 }, (_, n) => `Paragraph ${n}: see [part ${n % 7}](${run}/part-${n % 7}.md) and https://example.com/${n % 5}.`),
  "```md notes.md\n# Notes\n```",
  ...Array.from({ length: 40 }, (_, n) => `Plain paragraph ${n} without anything to follow.`),
].join("\n\n");
const task = task_of([
  reply("a", long_reply("one")), reply("b", "Short: [c](c.md)", { runId: "r2" }), reply("c", long_reply("two"), { runId: "r2" }),
]);

// The modules as a page that has read nothing yet has them.
async function fresh() {
  vi.resetModules();
  return { ...await import("../state"), ...await import("./unread_replies"), ...await import("./collect"), ...await import("./count") };
}

describe("replies read a block at a time", () => {
  it.each([0, 1, 17, Infinity])("stopped after %s steps and read again, end in what reading them whole finds", async (stop_after) => {
    const whole = await fresh();
    const expected = [whole.collect_task_artifacts(task), whole.count_task_artifacts(task), whole.collect_run_artifacts(task, "r2")];
    const read = await fresh();
    expect([read.replies_read_at_once(task), read.replies_read_at_once(task, { runId: "r1" })]).toEqual([false, false]);
    const steps = read.read_replies_steps(task, { runId: "r1" });
    for (let step = 0; step < stop_after && steps.next().done !== true; step += 1);
    const taken = [...read.read_replies_steps(task, { runId: "r1" })].length;
    // Read a block at a time, not a reply at once; only the run's replies.
    if (stop_after === 0) expect(taken).toBeGreaterThan(50);
    expect([read.replies_read_at_once(task, { runId: "r1" }), read.replies_read_at_once(task, { runId: "r2" })]).toEqual([true, false]);
    expect([read.collect_task_artifacts(task), read.count_task_artifacts(task), read.collect_run_artifacts(task, "r2")]).toEqual(expected);
  });

  it("counts a short reply as read at once, and a long one read once its steps are done", async () => {
    const read = await fresh();
    const short = task_of([reply("a", "Short: [c](c.md)"), reply("b", "Also [d](d.md)", { runId: "r2" })]);
    expect(read.replies_read_at_once(short)).toBe(true);
    expect(read.replies_read_at_once(task)).toBe(false);
    read.finish_steps(read.read_replies_steps(task));
    expect(read.replies_read_at_once(task)).toBe(true);
  });
});
