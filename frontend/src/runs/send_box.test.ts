// @vitest-environment node
import { describe, expect, test } from "vitest";
import type { TaskRecord } from "../state";
import { task } from "../test-support/snapshots";
import { running_run, team_task } from "../test-support/run_ports";
import { send_box_state, send_recipient, type SendBoxInput } from "./send_box";

// A running run whose members reported what they accept during a turn.
function reporting(capabilities: { steer: boolean; followUp: boolean }): TaskRecord {
  const run = running_run("r", ["a", "b"]);
  const events = run.members.map((member, index) => ({
    id: `e${index}`, taskId: "t", runId: "r", memberId: member.id, kind: "stdout", timestamp: "2026-01-01T00:00:01.000Z",
    text: JSON.stringify({ type: "runtime.capabilities", capabilities: { ...capabilities, approvals: false } }),
  }));
  return team_task("t", { runs: [run], events: events as never });
}

const input = (record: TaskRecord, extra: Partial<SendBoxInput> = {}): SendBoxInput =>
  ({ task: record, past: false, recipient: "all", sending: false, pasting: false, text: "go", attachments: 0, ...extra });

describe("the send button", () => {
  const idle = team_task("t");
  test.each([
    ["idle with text", input(idle), false, "Send instruction", undefined],
    ["idle with only an attachment", input(idle, { text: " ", attachments: 1 }), false, "Send instruction", undefined],
    ["idle and empty", input(idle, { text: "  " }), true, "Send instruction", undefined],
    ["a demo task", input(task("d", { demo: true })), true, "Send instruction", undefined],
    ["a past run", input(idle, { past: true }), true, "Send instruction", undefined],
    ["while sending", input(idle, { sending: true }), true, "Send instruction", undefined],
    ["while attachments are added", input(idle, { pasting: true }), true, "Send instruction", undefined],
    ["a running member that takes no messages", input(reporting({ steer: false, followUp: false })), true, "Send instruction", "This runtime does not support messages during a run"],
    ["a running member that steers", input(reporting({ steer: true, followUp: false })), false, "Append message", undefined],
    ["a running member that queues", input(reporting({ steer: false, followUp: true })), false, "Queue follow-up message", undefined],
  ])("%s", (_name, given, disabled, label, reason) => {
    const state = send_box_state(given);
    expect([state.sendDisabled, state.label.en, state.reason?.en]).toEqual([disabled, label, reason]);
  });

  test.each([
    [task("d", { demo: true }), false, "Create a real task to start…"],
    [team_task("t"), true, "Past runs are read-only"],
    [reporting({ steer: true, followUp: false }), false, "Message the running agent; type @ to reference a file or folder…"],
    [reporting({ steer: false, followUp: true }), false, "Queue a follow-up; type @ to reference a file or folder…"],
    [reporting({ steer: false, followUp: false }), false, "Write your next instruction; send it when this run finishes…"],
    [team_task("t"), false, "Describe the task, type @ to reference files, or paste images and files…"],
  ])("placeholder %#", (record, past, placeholder) => {
    expect(send_box_state(input(record, { past })).placeholder.en).toBe(placeholder);
  });
});

describe("the recipient of a send", () => {
  test.each([
    ["a team's chosen member", team_task("t"), "b", "b"],
    ["a team's all members", team_task("t"), "all", "all"],
    ["a team member since removed: all members", team_task("t"), "gone", "all"],
    ["a solo task: its first member whatever was chosen", team_task("t", { mode: "solo" }), "b", "a"],
    ["a solo task without members: the choice as it was", task("t"), "all", "all"],
  ])("%s", (_name, record, chosen, expected) => {
    expect(send_recipient(record, chosen)).toBe(expected);
  });
});
