// @vitest-environment node
import fc from "fast-check";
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

// A streaming reply grows by appending with every event; the view reads it
// as it draws where what is left to read is short, else a step at a time.
describe("a streaming reply read on as it grows", () => {
  const LONG_LINE = `${"output ".repeat(700)}\n`;
  const pieces = fc.constantFrom(
    "line of output\n", "see [a](notes/a.md) and https://example.com/x\n", "```md notes.md\n# Notes\n", "```\n", "[b](b.md)", "\n",
    LONG_LINE,
  );
  // The reply as the store has it after each growth: a new message whose text was grown from the one before.
  async function grown_replies(modules: Awaited<ReturnType<typeof fresh>>, parts: readonly string[]) {
    const { GrownText, note_grown_text } = await import("../text/grown_text");
    let grown = GrownText.EMPTY;
    return parts.map((part) => {
      grown = grown.grow(part);
      const message = reply("a", grown.text, { streaming: true });
      note_grown_text(message, grown);
      return modules.deep_freeze(task_of([message]));
    });
  }

  it("finds at every growth what reading the whole reply afresh finds, read at once or in steps", async () => {
    await fc.assert(fc.asyncProperty(fc.array(pieces, { minLength: 1, maxLength: 24 }), async (parts) => {
      const read = await fresh();
      const tasks = await grown_replies(read, parts);
      const whole = await fresh();
      for (const task of tasks) {
        if (!read.replies_read_at_once(task, { runId: "r1" })) read.finish_steps(read.read_replies_steps(task, { runId: "r1" }));
        expect([read.collect_run_artifacts(task, "r1"), read.count_task_artifacts(task)])
          .toEqual([whole.collect_run_artifacts(task, "r1"), whole.count_task_artifacts(task)]);
      }
    }), { numRuns: 25 });
    // Each case loads the modules afresh twice: some 2 s on a quiet machine,
    // ten times that on a loaded one.
  }, 120_000);

  it.each([
    // What it grew by since the last read.
    ["a few lines", ["line of output\n".repeat(100), "line of output\n".repeat(20)], true],
    ["more than a short reply", ["line of output\n".repeat(100), "line of output\n".repeat(400)], false],
    // Beyond what links are read in, its new lines are only looked over for documents.
    ["beyond links, many lines", [LONG_LINE.repeat(60), LONG_LINE.repeat(8)], true],
    ["beyond links, a great many", [LONG_LINE.repeat(60), LONG_LINE.repeat(300)], false],
  ])("takes a reply read before and grown by %s as short when little is left to read", async (_name, parts, at_once) => {
    const read = await fresh();
    const [first, second] = await grown_replies(read, parts);
    read.finish_steps(read.read_replies_steps(first));
    expect(read.replies_read_at_once(first)).toBe(true);
    expect(read.replies_read_at_once(second)).toBe(at_once);
  });

  it("takes a reply whose text was replaced, not grown, as unread whole", async () => {
    const read = await fresh();
    const [first] = await grown_replies(read, ["line of output\n".repeat(400)]);
    read.finish_steps(read.read_replies_steps(first));
    const replaced = read.deep_freeze(task_of([reply("a", "other output\n".repeat(400), { streaming: true })]));
    expect(read.replies_read_at_once(replaced)).toBe(false);
  });
});
