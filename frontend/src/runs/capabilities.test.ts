// @vitest-environment node
import { describe, expect, it } from "vitest";
import { run_member, runtime_event, task_record, task_run } from "../test-support/event_fixtures";
import { deep_freeze, type RuntimeEvent, type TaskRecord } from "../state";
import { member_capabilities } from "./capabilities";

const capabilities_line = (flags: object) => JSON.stringify({ type: "runtime.capabilities", ...flags });
const run = task_run("r", [run_member("a", "claude"), run_member("b", "claude")]);
// Each member's capabilities change as the run goes on; one line comes in two events.
const stream: RuntimeEvent[] = [
  runtime_event("stdout", `${capabilities_line({ steer: true })}\n`, { memberId: "a" }),
  runtime_event("stdout", "plain output\n", { memberId: "a" }),
  runtime_event("stdout", `${capabilities_line({ capabilities: { followUp: true } })}\n`, { memberId: "b" }),
  runtime_event("stdout", capabilities_line({ approvals: true, steer: true }).slice(0, 20), { memberId: "a" }),
  runtime_event("stdout", `${capabilities_line({ approvals: true, steer: true }).slice(20)}\n`, { memberId: "a" }),
  runtime_event("stdout", `${capabilities_line({})}\n`, { memberId: "b" }),
];

describe("a running member's capabilities", () => {
  it("read as the run's events come are those read from scratch after each event", () => {
    let task: TaskRecord = deep_freeze(task_record("t", [run]));
    const seen: string[] = [];
    for (const event of stream) {
      task = { ...task, events: [...task.events, event] };
      for (const member of run.members) {
        const read = member_capabilities(task, run, member);
        const fresh = structuredClone(task);
        expect(read).toEqual(member_capabilities(fresh, fresh.runs[0], fresh.runs[0].members.find((each) => each.id === member.id)!));
        seen.push(`${member.id}:${Object.entries(read).filter(([, on]) => on).map(([name]) => name).join("+")}`);
      }
    }
    expect(seen).toEqual(["a:steer", "b:", "a:steer", "b:", "a:steer", "b:followUp", "a:steer", "b:followUp",
      "a:steer+approvals", "b:followUp", "a:steer+approvals", "b:"]);
    // An earlier record of the task, looked at after a later one, still gives its own.
    const earlier = { ...task, events: task.events.slice(0, 2) };
    expect(member_capabilities(earlier, run, run.members[1])).toEqual({ steer: false, followUp: false, approvals: false });
    expect(member_capabilities(task, run, run.members[0])).toEqual({ steer: true, followUp: false, approvals: true });
  });
});
