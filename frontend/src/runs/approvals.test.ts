// @vitest-environment node
import fc from "fast-check";
import { describe, expect, it } from "vitest";
import { deep_freeze, type RuntimeAdapter, type RuntimeEvent, type TaskRecord } from "../state";
import { cut_utf8, run_member, runtime_event, task_record, task_run } from "../test-support/event_fixtures";
import { can_steer_recipients, member_capabilities, running_recipients, steer_is_follow_up } from "./capabilities";
import { pending_permission_requests } from "./permission_requests";

// Each record as one stdout line the native side cut into 4,096-byte events.
function split_lines(records: readonly unknown[], memberId = "m"): RuntimeEvent[] {
  return records.flatMap((record) =>
    cut_utf8(`${JSON.stringify(record)}\n`, [4096]).map((text) => runtime_event("stdout", text, { memberId })));
}

function running_task(events: RuntimeEvent[], adapter: RuntimeAdapter = "codex", status: "running" | "completed" = "running"): TaskRecord {
  return deep_freeze(task_record("t", [task_run("r", [run_member("m", adapter, status), run_member("n", adapter, status)])], { events }));
}

const padding = "ü".repeat(3000);
const requested = (requestId: string, options: unknown, toolCall?: unknown) =>
  ({ type: "runtime.permission_requested", requestId, options, ...(toolCall !== undefined ? { toolCall } : {}), padding });
const allow = [{ optionId: "yes", name: "Allow", kind: "allow_once" }, { optionId: 7, name: "bad" }, { optionId: "no", name: "Deny" }];

describe("pending permission requests", () => {
  it("reads requests cut over several events, keeps only valid options and the first position", () => {
    const task = running_task(split_lines([
      requested("a", allow, { title: "Run ls", rawInput: { command: "ls" } }),
      requested("b", allow),
      requested("a", allow, { title: "Run ls again" }),
    ]));
    const pending = pending_permission_requests(task);
    expect(pending.map((request) => [request.id, request.title])).toEqual([["a", "Run ls again"], ["b", "m requests approval for a tool action"]]);
    expect(pending[0]).toMatchObject({ runId: "r", memberId: "m", memberName: "m" });
    expect(pending[1].options).toEqual([{ optionId: "yes", name: "Allow", kind: "allow_once" }, { optionId: "no", name: "Deny", kind: "" }]);
    expect(pending_permission_requests(running_task(split_lines([requested("a", allow, { rawInput: { command: "ls" } })])))[0].detail)
      .toBe('{\n  "command": "ls"\n}');
  });

  // Codex says why it asks in the request's reason or justification; a
  // reason that is already the title (a file change has no command) is not repeated.
  it.each<[string, RuntimeAdapter, Record<string, unknown>, string, string | undefined]>([
    ["a command's reason", "codex", { command: "echo hi > codex-notes.md", reason: "Allow writing codex-notes.md?" }, "echo hi > codex-notes.md", "Allow writing codex-notes.md?"],
    ["a justification", "codex", { command: "curl example.test", justification: " Needs the network " }, "curl example.test", "Needs the network"],
    ["a reason that is the title", "codex", { reason: "Allow writing codex-notes.md?" }, "Allow writing codex-notes.md?", undefined],
    ["a blank reason", "codex", { command: "ls", reason: " " }, "ls", undefined],
    ["another tool's reason field", "claude", { command: "ls", reason: "Allow?" }, "ls", undefined],
  ])("shows %s", (_name, adapter, raw, title, reason) => {
    const [request] = pending_permission_requests(running_task(split_lines([requested("a", allow, { title, rawInput: raw })]), adapter));
    expect([request.title, request.reason]).toEqual([title, reason]);
    expect(request.detail).toBe(JSON.stringify(raw, null, 2));
  });

  it.each<[string, unknown[], RuntimeAdapter, "running" | "completed", string[]]>([
    ["all options invalid", [requested("a", [{ optionId: "x" }, { name: "y" }, "z"])], "codex", "running", []],
    ["resolved after the request", [requested("a", allow), { type: "runtime.permission_resolved", requestId: "a" }], "codex", "running", []],
    ["resolved before the request was read", [{ type: "kimi.permission_resolved", requestId: "a" }, { ...requested("a", allow), type: "kimi.permission_requested" }], "kimi", "running", []],
    ["a resolution of another request", [requested("a", allow), { type: "runtime.permission_resolved", requestId: "b" }], "codex", "running", ["a"]],
    ["an empty request id", [requested("", allow)], "codex", "running", []],
    ["a finished member", [requested("a", allow)], "codex", "completed", []],
    ["a generic runtime", [requested("a", allow)], "generic", "running", []],
  ])("%s", (_name, records, adapter, status, ids) => {
    expect(pending_permission_requests(running_task(split_lines(records), adapter, status)).map((request) => request.id)).toEqual(ids);
  });
});

// The options each adapter builds, as its native side writes them; Kimi's come from the agent itself.
const built = {
  codex: [{ optionId: "accept", name: "Allow this time", kind: "allow_once" }, { optionId: "decline", name: "Deny", kind: "reject_once" }],
  claude: [{ optionId: "allow_once", name: "Allow once", kind: "allow_once" }, { optionId: "reject_once", name: "Deny", kind: "reject_once" }],
  pi: [{ optionId: "allow_once", name: "Confirm", kind: "allow_once" }, { optionId: "reject_once", name: "Cancel", kind: "reject_once" }],
  kimi: [{ optionId: "approve", name: "Allow once", kind: "allow_once" }, { optionId: "reject_once", name: "Deny", kind: "reject_once" }],
};

describe("approval texts in the interface language", () => {
  it.each<[RuntimeAdapter, string, string[], string]>([
    // The title the adapter gives a request that had none.
    ["codex", "Codex tool permission", ["允许本次", "拒绝"], "Codex 工具权限请求"],
    ["codex", "cargo test", ["允许本次", "拒绝"], "cargo test"],
    ["claude", "Bash", ["允许一次", "拒绝"], "Bash"],
    ["pi", "Delete the branch?", ["确认", "取消"], "Delete the branch?"],
    // The agent named these options itself: they stay as it wrote them.
    ["kimi", "Run ls", ["Allow once", "Deny"], "Run ls"],
  ])("%s: %s", (adapter, title, names, shown_title) => {
    const type = adapter === "kimi" ? "kimi.permission_requested" : "runtime.permission_requested";
    const line = { ...requested("a", built[adapter as keyof typeof built], { title }), type };
    const task = running_task(split_lines([line]), adapter);
    const [request] = pending_permission_requests(task, "zh");
    expect([request.options.map((option) => option.name), request.title]).toEqual([names, shown_title]);
    expect(request.options.map((option) => option.optionId)).toEqual(built[adapter as keyof typeof built].map((option) => option.optionId));
    // In English the card shows the very options the line carried.
    expect(pending_permission_requests(task, "en")[0].options).toEqual(built[adapter as keyof typeof built]);
  });

  it("leaves an option the adapter did not build as the tool named it", () => {
    const options = [{ optionId: "accept", name: "Allow for this session", kind: "allow_always" }, { optionId: "other", name: "Deny", kind: "reject_once" }];
    const [request] = pending_permission_requests(running_task(split_lines([requested("a", options)]), "codex"), "zh");
    expect(request.options.map((option) => option.name)).toEqual(["Allow for this session", "Deny"]);
  });
});

describe("pending permission requests of a growing event list", () => {
  // Requests and resolutions of two members, cut into pieces, read event by
  // event as a live stream: each list gives what a first reading gives.
  const record = fc.record({
    type: fc.constantFrom("runtime.permission_requested", "runtime.permission_resolved", "item"),
    requestId: fc.constantFrom("a", "b"),
    title: fc.constantFrom("one", "two"),
  }).map(({ type, requestId, title }) => ({ type, requestId, options: allow, toolCall: { title } }));
  const member_stream = (memberId: string) =>
    fc.array(fc.tuple(record, fc.array(fc.integer({ min: 1, max: 40 }), { minLength: 1, maxLength: 3 })), { maxLength: 6 })
      .map((parts) => parts.flatMap(([line, sizes]) =>
        cut_utf8(`${JSON.stringify(line)}\n`, sizes).map((text) => runtime_event("stdout", text, { memberId }))));
  // The two members' pieces interleaved, so that one's lines finish while the other's is open.
  const stream = fc.tuple(member_stream("m"), member_stream("n"), fc.array(fc.boolean(), { maxLength: 40 })).map(([m, n, picks]) => {
    const events: RuntimeEvent[] = [];
    let [i, j] = [0, 0];
    for (const pick of picks) {
      if (pick && i < m.length) events.push(m[i++]);
      else if (j < n.length) events.push(n[j++]);
    }
    return [...events, ...m.slice(i), ...n.slice(j)];
  });

  // Sixty streams read event by event take seconds on a busy machine.
  it("reads each appended list exactly as if it were read from the start", { timeout: 60_000 }, () => {
    let fresh = 0;
    fc.assert(fc.property(stream, (events) => {
      let task = running_task([]);
      for (const event of events) {
        task = { ...task, events: [...task.events, event] };
        fresh += 1;
        expect(pending_permission_requests(task)).toEqual(pending_permission_requests({ ...task, id: `fresh-${fresh}`, events: [...task.events] }));
      }
    }), { numRuns: 60 });
  });
});

describe("what running members accept", () => {
  const capabilities = (flags: object, nested = true) =>
    ({ type: "runtime.capabilities", ...(nested ? { capabilities: flags } : flags), padding });

  it.each<[string, unknown[], object]>([
    ["nothing reported", [], { steer: false, followUp: false, approvals: false }],
    ["nested flags", [capabilities({ steer: true, approvals: true })], { steer: true, followUp: false, approvals: true }],
    ["flags on the line itself", [capabilities({ followUp: true }, false)], { steer: false, followUp: true, approvals: false }],
    ["only exactly true counts", [capabilities({ steer: "true", followUp: 1 })], { steer: false, followUp: false, approvals: false }],
    ["the last line wins", [capabilities({ steer: true }), capabilities({ followUp: true })], { steer: false, followUp: true, approvals: false }],
  ])("%s", (_name, records, expected) => {
    const task = running_task(split_lines(records));
    expect(member_capabilities(task, task.runs[0], task.runs[0].members[0])).toEqual(expected);
  });

  it("decides steering over the recipients that run", () => {
    const task = running_task([...split_lines([capabilities({ steer: true })]), ...split_lines([capabilities({ followUp: true })], "n")]);
    expect(running_recipients(task, "all").map(({ member }) => member.id)).toEqual(["m", "n"]);
    expect([can_steer_recipients(task, "all"), steer_is_follow_up(task, "all")]).toEqual([true, true]);
    expect([can_steer_recipients(task, "m"), steer_is_follow_up(task, "m")]).toEqual([true, false]);
    const silent = running_task(split_lines([capabilities({ steer: true })]));
    expect(can_steer_recipients(silent, "all")).toBe(false);
    expect(can_steer_recipients(running_task([], "codex", "completed"), "all")).toBe(false);
  });
});
