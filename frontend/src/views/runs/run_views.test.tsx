import { act, cleanup, fireEvent, screen } from "@testing-library/react";
import { useState } from "react";
import { afterEach, describe, expect, test, vi } from "vitest";
import { pending_permission_requests, type PendingPermissionRequest } from "../../runs/permission_requests";
import { codex as codex_runtime, running_run, team_task } from "../../test-support/run_ports";
import { running_member_count } from "../../navigation";
import type { RuntimeEvent, TaskRecord } from "../../state";
import { render_english } from "../../test-support/render_english";
import type { NamedPath } from "../../shell/native_records";
import { SendDrafts } from "../../store/send_drafts";
import { deferred as deferred_of } from "../../test-support/storage";
import { add_style_sheets } from "../../test-support/style_sheets";
import { keep_focus } from "../ui";
import { SendArea } from "../workbench/SendArea";
import { ActivityList } from "./ActivityList";
import { ApprovalList } from "./ApprovalList";
import { render_in_language } from "../../test-support/render_in_language";
import { RunActionsContext, type RunActions } from "./run_actions";
import { RunCountStatus } from "./RunCountStatus";
import { RunFeedbackLine } from "./RunFeedbackLine";

// Dialogs render on a busy machine too.
vi.setConfig({ testTimeout: 30_000 });

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const button = (name: string) => screen.getByRole<HTMLButtonElement>("button", { name });

const deferred_files = () => deferred_of<NamedPath[]>();

function deferred() {
  let settle!: { resolve: () => void; reject: (reason: string) => void };
  const promise = new Promise<void>((resolve, reject) => (settle = { resolve, reject }));
  return { promise, ...settle };
}

describe("the run feedback line", () => {
  const output = (at: string): RuntimeEvent => ({
    id: "e1", taskId: "t", runId: "r", memberId: "a", kind: "stdout", timestamp: at, text: "plain output",
  });

  test.each([
    ["14 s after the last event", 14_000, null],
    ["15 s after the last event", 15_000, "Last event 00:15 ago"],
  ])("%s", async (_name, quiet, shown) => {
    vi.useFakeTimers({ toFake: ["Date", "setInterval", "clearInterval"] });
    vi.setSystemTime(Date.parse("2026-01-01T00:01:00.000Z") + quiet);
    const record = team_task("t", { runs: [running_run("r", ["a"])], events: [output("2026-01-01T00:01:00.000Z")] });
    const view = await render_english(<RunFeedbackLine task={record} run={record.runs[0]} latest onViewRun={() => undefined} onStop={() => undefined} />);
    expect(view.container.querySelector(".run-feedback-quiet")?.textContent ?? null).toBe(shown);
    expect(view.container.querySelector(".run-feedback-elapsed")?.textContent).toBe(`01:${String(quiet / 1000).padStart(2, "0")}`);
    expect(button("Stop")).toBeDefined();
  });

  // The stopped member spoke first; the two that completed spoke after it.
  const settled = (kind: "stopped" | "failed", text: string): TaskRecord => {
    const statuses = { a: kind, b: "completed", c: "completed" } as const;
    const run = running_run("r", ["a", "b", "c"]);
    const event = (memberId: string, event_kind: RuntimeEvent["kind"], second: number, event_text = ""): RuntimeEvent => ({
      id: `${memberId}${second}`, taskId: "t", runId: "r", memberId, kind: event_kind, timestamp: `2026-01-01T00:01:0${second}.000Z`, text: event_text,
    });
    return team_task("t", {
      runs: [{ ...run, members: run.members.map((member) => ({ ...member, status: statuses[member.id as keyof typeof statuses] })) }],
      events: [event("a", "stderr", 1, "cannot be used with root/sudo privileges\n"), event("a", kind, 2, text),
        event("c", "completed", 3), event("b", "completed", 4)],
    });
  };

  test.each([
    ["names the stopped member, not one that completed after it", settled("stopped", "Runtime stopped"), "Stopped · role a", null],
    ["shows why a member failed", settled("failed", "Runtime exited with code 1"), "Run failed · role a", "Runtime exited with code 1\ncannot be used with root/sudo privileges"],
  ])("%s", async (_name, record, label, failure) => {
    const view = await render_english(<RunFeedbackLine task={record} run={record.runs[0]} latest onViewRun={() => undefined} />);
    expect(view.container.querySelector(".run-feedback-label")?.textContent).toBe(label);
    expect(view.container.querySelector(".run-feedback-summary")?.textContent ?? null).toBe(failure);
    cleanup();
    const rows = await render_english(<ActivityList task={record} run={record.runs[0]} memberId="a" onViewRun={() => undefined} />);
    expect(rows.container.querySelector(".activity-summary")?.textContent ?? null).toBe(failure);
  });

  // The sheet's rules, not the text, decide whether the failure's lines stand apart.
  test("the run line shows a failure's lines one a line, as the member's row does", async () => {
    const remove = await add_style_sheets(["views/workbench/workbench.css"]);
    try {
      const record = settled("failed", "Runtime exited with code 1");
      const view = await render_english(<>
        <ActivityList task={record} run={record.runs[0]} memberId="a" onViewRun={() => undefined} />
        <RunFeedbackLine task={record} run={record.runs[0]} latest onViewRun={() => undefined} />
      </>);
      const shown = [".activity-failure", ".run-feedback-failure"].map((css) => {
        const failure = view.container.querySelector(css) as HTMLElement;
        return [failure.textContent, getComputedStyle(failure).whiteSpace];
      });
      const lines = "Runtime exited with code 1\ncannot be used with root/sudo privileges";
      expect(shown).toEqual([[lines, "pre-line"], [lines, "pre-line"]]);
    } finally {
      remove();
    }
  });

  test("a Claude Code member refused for running as root says what to change, with the way to its settings", async () => {
    const claude = { ...codex_runtime, id: "claude-main", name: "Claude Code", adapter: "claude" as const };
    const run = running_run("r", ["a"], { runtime: claude, status: "failed" });
    const event = (kind: RuntimeEvent["kind"], second: number, text: string): RuntimeEvent => ({
      id: `a${second}`, taskId: "t", runId: "r", memberId: "a", kind, timestamp: `2026-01-01T00:01:0${second}.000Z`, text,
    });
    const record = team_task("t", {
      runs: [run],
      events: [event("stderr", 1, "--dangerously-skip-permissions cannot be used with root/sudo privileges for security reasons\n"),
        event("failed", 2, "Native Agent connection disconnected before completing this turn; input was not replayed")],
    });
    const opened: string[] = [];
    const actions: RunActions = {
      send: () => Promise.resolve(), stop_active: () => Promise.resolve(), respond: () => Promise.resolve(),
      read_paste: () => Promise.resolve([]), desktop: true, open_runtime_settings: (id) => opened.push(id),
    };
    await render_english(
      <RunActionsContext.Provider value={actions}>
        <RunFeedbackLine task={record} run={record.runs[0]} latest onViewRun={() => undefined} />
      </RunActionsContext.Provider>,
    );
    expect(screen.getByRole("note").textContent).toBe(
      "Claude Code refuses “Bypass all tool approvals” while Veltrane runs as root. Choose another tool approval mode for Claude Code in Settings."
      + "Open runtime settings");
    fireEvent.click(button("Open runtime settings"));
    expect(opened).toEqual(["claude-main"]);
  });

  test("a past or finished run offers View run", async () => {
    const record = team_task("t", { runs: [running_run("r", ["a"], { status: "completed" })] });
    await render_english(<RunFeedbackLine task={record} run={record.runs[0]} latest onViewRun={() => undefined} />);
    expect(button("View run")).toBeDefined();
  });
});

describe("the activity list", () => {
  const run = { ...running_run("r", ["a", "b"]), members: [
    { ...running_run("r", ["a"], { runtime: { ...codex_runtime, id: "shell", adapter: "generic" } }).members[0] },
    { ...running_run("r", ["b"], { status: "completed", runtime: { ...codex_runtime, id: "claude", adapter: "claude" } }).members[0] },
  ] };
  const output: RuntimeEvent = {
    id: "e1", taskId: "t", runId: "r", memberId: "a", kind: "stdout", timestamp: "2026-01-01T00:01:02.000Z", text: "plain output",
  };
  const record = team_task("t", { runs: [run], events: [output] });
  const rows = (container: HTMLElement) => [...container.querySelectorAll(".activity-row")].map((row) => [
    row.querySelector(".runtime-logo")?.getAttribute("data-logo"), row.querySelector(".activity-role")?.textContent,
    row.getAttribute("data-phase"), row.querySelector(".activity-label")?.textContent,
    row.querySelector(".activity-time")?.textContent ?? null, row.querySelector(".activity-summary")?.textContent ?? null,
  ]);
  const at = new Date("2026-01-01T00:01:02.000Z");
  const local = [at.getHours(), at.getMinutes(), at.getSeconds()].map((part) => String(part).padStart(2, "0")).join(":");

  test.each([
    ["every member of the run", null, [["generic", "role a", "responding", "Receiving runtime output", local, null], ["claude", "role b", "completed", "Run complete", null, null]]],
    ["only the chosen member", "b", [["claude", "role b", "completed", "Run complete", null, null]]],
  ] as const)("%s", async (_name, member, expected) => {
    let viewed = 0;
    const view = await render_english(<ActivityList task={record} run={run} memberId={member} onViewRun={() => (viewed += 1)} />);
    expect(rows(view.container)).toEqual(expected);
    fireEvent.click(button("Run details · role b"));
    expect(viewed).toBe(1);
  });

  // Each agent asks for a tool's permission, then goes on writing (a message
  // closed, a tool call announced) before the person answered: it waits on
  // the person until the request is resolved.
  const ask = { type: "runtime.permission_requested", requestId: "q1", toolCall: { title: "Bash" }, options: [] };
  test.each([
    ["claude", [ask, { type: "stream_event", event: { type: "message_stop" } }]],
    ["codex", [ask, { type: "item.updated", item: { id: "c", type: "command_execution" } }]],
    ["pi", [ask, { type: "message_end", message: { role: "assistant", content: [] } }]],
    ["kimi", [{ ...ask, type: "kimi.permission_requested" }, { type: "kimi.acp.update", update: { sessionUpdate: "plan" } }]],
  ] as const)("a %s member with a pending request waits for tool permission", async (adapter, records) => {
    const asking = running_run("r", ["a"], { runtime: { ...codex_runtime, id: adapter, adapter } });
    const events = records.map((line, index): RuntimeEvent => ({
      id: `e${index}`, taskId: "t", runId: "r", memberId: "a", kind: "stdout", timestamp: `2026-01-01T00:01:0${index}.000Z`, text: `${JSON.stringify(line)}\n`,
    }));
    const waiting = team_task("t", { runs: [asking], events });
    const view = await render_english(<ActivityList task={waiting} run={asking} memberId={null} onViewRun={() => undefined} />);
    expect(rows(view.container)[0].slice(3)).toEqual(["Waiting for tool permission", expect.any(String), "Bash"]);
    cleanup();
    const resolved = { ...waiting, events: [...events, { ...events[0], id: "e9", text: `${JSON.stringify({ type: "runtime.permission_resolved", requestId: "q1" })}\n` }] };
    const after = await render_english(<ActivityList task={resolved} run={asking} memberId={null} onViewRun={() => undefined} />);
    expect(rows(after.container)[0][3]).toBe("Permission choice submitted; waiting for runtime");
  });
});

describe("the status bar's run count", () => {
  const stopped = running_run("r0", ["a", "b"], { status: "stopped" });
  test.each([
    ["no task", [], "en", "No active runs"],
    ["only ended members", [team_task("t", { runs: [stopped] })], "en", "No active runs"],
    ["running members of every run of every task", [
      team_task("t", { runs: [stopped, running_run("r1", ["a"])] }),
      team_task("u", { runs: [running_run("r2", ["a", "b"])] }),
    ], "en", "3 members running"],
    ["one running member", [team_task("t", { runs: [running_run("r1", ["a"])] })], "zh", "1 个成员运行中"],
    ["none, in Chinese", [], "zh", "暂无运行"],
  ] as const)("%s", async (_name, tasks, language, shown) => {
    const view = render_in_language(<RunCountStatus count={running_member_count(tasks)} />, language);
    // The language provider shows its children once the language is in.
    await act(() => Promise.resolve());
    expect(view.container.textContent).toBe(shown);
  });
});

describe("approvals", () => {
  const request: PendingPermissionRequest = {
    id: "q1", runId: "r", memberId: "a", memberName: "Codex", title: "Run ls", detail: "ls -la",
    options: [{ optionId: "yes", name: "Allow", kind: "allow_once" }, { optionId: "no", name: "Deny", kind: "reject_once" }],
  };

  test("a rejecting option is outlined; an answer disables the card until it settles, and its error stays on the card", async () => {
    const answers: (string | null)[] = [];
    const pending = deferred();
    await render_english(<ApprovalList requests={[request]} onRespond={(_request, option) => (answers.push(option), pending.promise)} />);
    expect(screen.getByText("Codex · Awaiting approval")).toBeDefined();
    expect([button("Allow"), button("Deny")].map((each) => [...each.classList].filter((name) => !name.startsWith("ui-")).join(" "))).toEqual(["primary", "outlined"]);
    fireEvent.click(button("Cancel this request"));
    expect(screen.getByText("Submitting…")).toBeDefined();
    expect(button("Allow").disabled).toBe(true);
    await act(async () => pending.reject("The agent has left"));
    expect(answers).toEqual([null]);
    expect(screen.getByRole("alert").textContent).toBe("The agent has left");
    expect(button("Allow").disabled).toBe(false);
  });

  test("a request that arrives is told through a status, once, whose it is and what it asks", async () => {
    const respond = () => Promise.resolve();
    const view = await render_english(<ApprovalList requests={[]} onRespond={respond} />);
    const told = () => screen.getByRole("status").textContent;
    for (const [requests, text] of [
      [[request], "Codex · Awaiting approval: Run ls"],
      [[request, { ...request, id: "q2", memberName: "Kimi", title: "Write notes.md" }], "Kimi · Awaiting approval: Write notes.md"],
      [[{ ...request, id: "q2", memberName: "Kimi", title: "Write notes.md" }], "Kimi · Awaiting approval: Write notes.md"],
    ] as const) {
      view.rerender(<ApprovalList requests={requests} onRespond={respond} />);
      expect(told()).toBe(text);
    }
  });

  test("a request that says why shows its reason, with the raw request behind a disclosure", async () => {
    const asking = { ...request, title: "echo hi > codex-notes.md", reason: "Allow writing codex-notes.md?" };
    const view = await render_english(<ApprovalList requests={[asking, { ...request, id: "q2" }]} onRespond={() => Promise.resolve()} />);
    const [first, second] = view.container.querySelectorAll(".approval-card");
    expect(first.querySelector(".approval-reason")?.textContent).toBe("Allow writing codex-notes.md?");
    const raw = first.querySelector("details");
    expect([raw?.open, raw?.querySelector("summary")?.textContent, raw?.querySelector(".approval-detail")?.textContent]).toEqual([false, "Raw request", "ls -la"]);
    expect([second.querySelector(".approval-reason"), second.querySelector("details"), second.querySelector(".approval-detail")?.textContent]).toEqual([null, null, "ls -la"]);
  });

  // Answered from the keyboard in a page that keeps its focus, with a
  // recipient picker and a send box past the list: the person goes on at
  // the next request, else at the send box; a refused answer stays on its card.
  test.each<[string, number, "taken" | "refused" | "resolved first", string]>([
    ["the first of two, taken", 2, "taken", "Allow next"],
    ["the only one, taken", 1, "taken", "Message"],
    ["the only one, resolved by the agent before its answer came back", 1, "resolved first", "Message"],
    ["the only one, refused", 1, "refused", "Allow"],
  ])("the focus after answering %s", async (_name, count, outcome, landing) => {
    const stop = keep_focus(document);
    const requests = [request, { ...request, id: "q2", options: [{ optionId: "yes", name: "Allow next", kind: "allow_once" }] }].slice(0, count);
    const pending = deferred();
    const page = (shown: readonly PendingPermissionRequest[]) => (
      <>
        <ApprovalList requests={shown} onRespond={() => pending.promise} />
        <button type="button">Send to</button>
        <textarea aria-label="Message" />
      </>
    );
    try {
      const view = await render_english(page(requests));
      button("Allow").focus();
      fireEvent.keyDown(button("Allow"), { key: "Enter" });
      fireEvent.click(button("Allow"));
      if (outcome === "resolved first") view.rerender(page([]));
      await act(async () => (outcome === "refused" ? pending.reject("The agent has left") : pending.resolve()));
      await act(() => new Promise((resolve) => setTimeout(resolve, 10)));
      expect(document.activeElement).toBe(landing === "Message" ? screen.getByRole("textbox", { name: "Message" }) : button(landing));
    } finally {
      stop();
    }
  });

  test("where two members of the run share a name, each card adds its member's role", async () => {
    const run = running_run("r", ["w", "v", "x"]);
    const names = { w: "Claude Code", v: "Claude Code", x: "Codex" } as const;
    const asking = { ...run, members: run.members.map((member) => ({ ...member, name: names[member.id as keyof typeof names] })) };
    const events = ["w", "v", "x"].map((memberId): RuntimeEvent => ({
      id: memberId, taskId: "t", runId: "r", memberId, kind: "stdout", timestamp: "2026-01-01T00:01:00.000Z",
      text: `${JSON.stringify({ type: "runtime.permission_requested", requestId: "q", toolCall: { title: "Bash" }, options: request.options })}\n`,
    }));
    const requests = pending_permission_requests(team_task("t", { runs: [asking], events }));
    const view = await render_english(<ApprovalList requests={requests} onRespond={() => Promise.resolve()} />);
    expect([...view.container.querySelectorAll(".approval-member")].map((line) => line.textContent))
      .toEqual(["Claude Code · role w · Awaiting approval", "Claude Code · role v · Awaiting approval", "Codex · Awaiting approval"]);
    // A screen reader on one of the cards' like buttons hears whose request and what it asks.
    for (const line of ["Claude Code · role w · Awaiting approval", "Claude Code · role v · Awaiting approval", "Codex · Awaiting approval"]) {
      for (const name of ["Allow", "Deny", "Cancel this request"]) expect(screen.getByRole("button", { name, description: `${line} Bash` })).toBeDefined();
    }
  });
});

describe("the send box", () => {
  function actions(extra: Partial<RunActions> = {}) {
    const sent: [string, string][] = [];
    const value: RunActions = {
      send: (text, recipient) => (sent.push([text, recipient]), Promise.resolve()),
      stop_active: () => Promise.resolve(),
      respond: () => Promise.resolve(),
      read_paste: () => Promise.resolve([]),
      desktop: true,
      ...extra,
    };
    return { value, sent };
  }

  // The box over drafts that start with `text` and report each change of it.
  function Box({ record, given, text, onText }: { record: TaskRecord; given: RunActions; text: string; onText: (text: string) => void }) {
    const [drafts] = useState(() => {
      const made = new SendDrafts();
      made.set_text(record.id, text);
      let last = text;
      made.subscribe(() => {
        const now = made.get(record.id).text;
        if (now !== last) onText(last = now);
      });
      return made;
    });
    return (
      <RunActionsContext.Provider value={given}>
        <SendArea task={record} past={false} drafts={drafts} recipient="all" directories={[]} onReturnToLatest={() => undefined} />
      </RunActionsContext.Provider>
    );
  }

  test("Ctrl+Enter sends to the recipients; not while an input method composes", async () => {
    const { value, sent } = actions();
    const changes: string[] = [];
    await render_english(<Box record={team_task("t")} given={value} text="Build it" onText={(text) => changes.push(text)} />);
    const area = screen.getByRole("textbox");
    fireEvent.keyDown(area, { key: "Enter", ctrlKey: true, isComposing: true });
    fireEvent.keyDown(area, { key: "Enter", ctrlKey: true, keyCode: 229 });
    expect(sent).toEqual([]);
    await act(async () => fireEvent.keyDown(area, { key: "Enter", ctrlKey: true }));
    expect(sent).toEqual([["Build it", "all"]]);
    expect(changes).toEqual([""]);
  });

  test("a pasted image becomes an attachment sent as the attachment paragraph; plain text lands at the cursor", async () => {
    const found = [[{ name: "shot.png", path: "/data/shot.png" }], []];
    const { value, sent } = actions({ read_paste: () => Promise.resolve(found.shift() ?? []) });
    const changes: string[] = [];
    await render_english(<Box record={team_task("t")} given={value} text="abcd" onText={(text) => changes.push(text)} />);
    const area = screen.getByRole<HTMLTextAreaElement>("textbox");
    await act(async () => fireEvent.paste(area, { clipboardData: { files: [], getData: () => "" } }));
    expect(screen.getByRole("status").textContent).toBe("1 attachment added");
    area.setSelectionRange(2, 3);
    await act(async () => fireEvent.paste(area, { clipboardData: { files: [], getData: () => "XY" } }));
    expect(changes).toEqual(["abXYd"]);
    await act(async () => fireEvent.click(button("Send instruction")));
    expect(sent).toEqual([["abXYd\n\nAttachments (local file paths):\n- \"shot.png\": \"/data/shot.png\"", "all"]]);
    // Once the send went through, its text and attachment are gone from the box.
    expect([area.value, document.querySelector(".send-attachments")]).toEqual(["", null]);
  });

  // The box is gone while another task or page is shown; its task's draft is not.
  function RemountedBox({ record, given, drafts, shown }: { record: TaskRecord; given: RunActions; drafts: SendDrafts; shown: boolean }) {
    return (
      <RunActionsContext.Provider value={given}>
        {shown && <SendArea task={record} past={false} drafts={drafts} recipient="all" directories={[]} onReturnToLatest={() => undefined} />}
      </RunActionsContext.Provider>
    );
  }

  test("a send under way, and then its failure, are still shown by a box drawn again; a second press sends nothing", async () => {
    const pending = deferred();
    const sent: string[] = [];
    const { value } = actions({ send: (text) => (sent.push(text), pending.promise) });
    const record = team_task("t");
    const drafts = new SendDrafts();
    drafts.set_text("t", "Build it");
    const view = await render_english(<RemountedBox record={record} given={value} drafts={drafts} shown />);
    const away_and_back = () => {
      view.rerender(<RemountedBox record={record} given={value} drafts={drafts} shown={false} />);
      view.rerender(<RemountedBox record={record} given={value} drafts={drafts} shown />);
    };
    fireEvent.click(button("Send instruction"));
    away_and_back();
    expect(button("Send instruction").disabled).toBe(true);
    fireEvent.keyDown(screen.getByRole("textbox"), { key: "Enter", ctrlKey: true });
    expect(sent).toEqual(["Build it"]);
    view.rerender(<RemountedBox record={record} given={value} drafts={drafts} shown={false} />);
    await act(async () => pending.reject("Codex: no answer"));
    view.rerender(<RemountedBox record={record} given={value} drafts={drafts} shown />);
    expect(screen.getByRole("alert").textContent).toContain("Codex: no answer");
    expect([screen.getByRole<HTMLTextAreaElement>("textbox").value, button("Send instruction").disabled]).toEqual(["Build it", false]);
    fireEvent.click(button("Dismiss send error"));
    away_and_back();
    expect(screen.queryByRole("alert")).toBeNull();
  });

  test("a paste still being read when the box is drawn again holds the send until its files are in", async () => {
    const read = deferred_files();
    const { value } = actions({ read_paste: () => read.promise });
    const record = team_task("t");
    const drafts = new SendDrafts();
    drafts.set_text("t", "See the shot");
    const view = await render_english(<RemountedBox record={record} given={value} drafts={drafts} shown />);
    fireEvent.paste(screen.getByRole("textbox"), { clipboardData: { files: [], getData: () => "" } });
    view.rerender(<RemountedBox record={record} given={value} drafts={drafts} shown={false} />);
    view.rerender(<RemountedBox record={record} given={value} drafts={drafts} shown />);
    expect([screen.getByRole("status").textContent, button("Send instruction").disabled]).toEqual(["Adding attachments…", true]);
    await act(async () => read.resolve([{ name: "shot.png", path: "/data/shot.png" }]));
    expect([drafts.get("t").attachments.length, button("Send instruction").disabled]).toEqual([1, false]);
    // What the paste added is told by this box, and by the box drawn after it.
    const told = () => document.querySelector(".send-status")?.textContent;
    expect(told()).toBe("1 attachment added");
    view.rerender(<RemountedBox record={record} given={value} drafts={drafts} shown={false} />);
    view.rerender(<RemountedBox record={record} given={value} drafts={drafts} shown />);
    expect(told()).toBe("1 attachment added");
  });

  test("text edited while the send is on its way stays once it went through", async () => {
    const pending = deferred();
    const { value } = actions({ send: () => pending.promise });
    const changes: string[] = [];
    await render_english(<Box record={team_task("t")} given={value} text="Build it" onText={(text) => changes.push(text)} />);
    fireEvent.click(button("Send instruction"));
    fireEvent.change(screen.getByRole("textbox"), { target: { value: "Build it, then test" } });
    await act(async () => pending.resolve());
    expect(changes).toEqual(["Build it, then test"]);
  });
});
