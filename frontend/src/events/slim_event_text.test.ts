import { describe, expect, it } from "vitest";
import type { RuntimeEvent } from "../state";
import { HistoryOutputBuilder, member_outputs } from "./member_output";
import { first_task, one_member_workspace } from "../test-support/event_fixtures";
import { SLIM_LINE_CHARS, slim_event_text } from "./slim_event_text";
import type { MemberOutput } from "../output/output_state";

const reply = `## Done\n\n${"The list keeps \"every\" reader in step, é and 漢字.\n".repeat(SLIM_LINE_CHARS / 40)}`;
const line = JSON.stringify({ type: "item.completed", item: { id: "i1", type: "agent_message", text: reply } });
const event = (text: string): RuntimeEvent => ({ id: "e1", taskId: "t", runId: "r", memberId: "m", timestamp: "2026-01-01T00:00:00.000Z", kind: "stdout", text });
const output = (text: string): MemberOutput => ({ key: "codex:i1", text, createdAt: "", streaming: false, kind: "message" });

describe("a long reply's line made again from the reply", () => {
  it.each([
    ["a long reply's line", line, reply, true],
    ["a short line", JSON.stringify({ type: "item.completed", item: { id: "i1", type: "agent_message", text: "Hi" } }), "Hi", false],
    ["a line that escapes the reply otherwise", line.replace(/é/g, "\\u00e9"), reply, false],
    ["a line the outputs do not hold", line, "something else", false],
  ])("%s reads back as it came", (_name, text, shown, slimmed) => {
    const read = event(text);
    expect(slim_event_text(read, [output(shown)])).toBe(slimmed);
    expect(read.text).toBe(text);
    expect(JSON.parse(JSON.stringify(read))).toEqual(event(text));
    expect({ ...read }).toEqual(event(text));
  });

  it("leaves a frozen event alone", () => {
    const frozen = Object.freeze(event(line));
    expect(slim_event_text(frozen, [output(reply)])).toBe(false);
    expect(frozen.text).toBe(line);
  });

  it("gives a loaded history the same reply and lines", () => {
    const task = first_task(one_member_workspace("codex", "completed"));
    const run = task.runs[0];
    const member = run.members[0];
    const events = [{ ...event(line), taskId: task.id, runId: run.id, memberId: member.id }];
    const builder = new HistoryOutputBuilder(task);
    builder.feed(events);
    const loaded = { ...task, events };
    builder.seed(loaded);
    expect(member_outputs(loaded, run, member).map((each) => each.text)).toEqual([reply]);
    expect(events[0].text).toBe(line);
  });
});
