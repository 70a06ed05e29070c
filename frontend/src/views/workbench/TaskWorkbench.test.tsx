import { act, cleanup, fireEvent, screen, within } from "@testing-library/react";
import { render_english } from "../../test-support/render_english";
import { leftover_english, render_in_language } from "../../test-support/render_in_language";
import { afterEach, describe, expect, test, vi } from "vitest";
import { build_demo_snapshot } from "../../tasks/builders";
import type { ChatMessage, TaskRecord, TaskResult } from "../../state";
import { goal, run_with, task } from "../../test-support/snapshots";
import { steer_running_members } from "../../runs/run_input";
import { fake_ports, running_run, team_task } from "../../test-support/run_ports";
import { task_badge } from "./task_badge";
import { TaskWorkbench, type TaskWorkbenchProps } from "./TaskWorkbench";
import { WorkbenchShowingContext } from "./showing";

// The first render loads the Markdown pipeline, slow on a busy machine.
vi.setConfig({ testTimeout: 30_000 });

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

function workbench(record: TaskRecord, extra: Partial<TaskWorkbenchProps> = {}) {
  return render_english(
    <TaskWorkbench
      task={record}
      selectedRunId={null}
      onSelectRun={() => undefined}
      inspectorOpen={false}
      onToggleInspector={() => undefined}
      onViewRun={() => undefined}
      {...extra}
    />,
  );
}

const reply = (id: string, run_id: string, member_id: string, extra: Partial<ChatMessage> = {}): ChatMessage =>
  ({ id, role: "assistant", text: id, createdAt: "2026-01-01T10:00:00.000Z", runId: run_id, memberId: member_id, ...extra });

describe("TaskWorkbench", () => {
  test("the demo task: its three messages, the badge and the demo notice, read-only", async () => {
    const demo = build_demo_snapshot("en").tasks[0];
    const { container } = await workbench(demo);
    expect(container.querySelectorAll(".message-group")).toHaveLength(3);
    expect(screen.getByText("Demo task")).toBeDefined();
    expect(screen.getByText("This is a demo task. Create a real task to start working.")).toBeDefined();
    expect(screen.getByRole("button", { name: "Create real task" })).toBeDefined();
    expect(screen.getByRole("tab", { name: "Tasks & orchestration" }).hasAttribute("disabled")).toBe(true);
    expect(screen.getByRole<HTMLTextAreaElement>("textbox").disabled).toBe(true);
    const headings = [...container.querySelectorAll(".message-heading strong")].map((node) => node.textContent);
    expect(headings).toEqual(["Run history", "You", demo.members[0].name]);
    expect(container.querySelector(".message-footer")?.textContent).toBe("Demo contentView run");
  });

  test("the send box follows a live event that reports what the running member takes, and no other", async () => {
    const running = task("t", { runs: [run_with("r", ["running"])] });
    const event = (id: string, text: string) => ({
      id, taskId: "t", runId: "r", memberId: "r-m0", timestamp: "2026-01-01T00:00:01.000Z", kind: "stdout" as const, text,
    });
    const view = await workbench(running);
    const placeholder = () => screen.getByRole<HTMLTextAreaElement>("textbox").placeholder;
    expect(placeholder()).toBe("Write your next instruction; send it when this run finishes…");
    const plain = { ...running, events: [event("e1", "working\n")] };
    view.rerender(<TaskWorkbench task={plain} selectedRunId={null} onSelectRun={() => undefined} inspectorOpen={false}
      onToggleInspector={() => undefined} onViewRun={() => undefined} />);
    expect(placeholder()).toBe("Write your next instruction; send it when this run finishes…");
    const steerable = { ...plain, events: [...plain.events, event("e2", '{"type":"runtime.capabilities","steer":true}\n')] };
    view.rerender(<TaskWorkbench task={steerable} selectedRunId={null} onSelectRun={() => undefined} inspectorOpen={false}
      onToggleInspector={() => undefined} onViewRun={() => undefined} />);
    expect(placeholder()).toBe("Message the running agent; type @ to reference a file or folder…");
  });

  // The header and toolbar redraw only when what they show changes; each
  // change here must still reach the screen.
  const started = task("t", { title: "Draft", runs: [run_with("r1", ["running"])] });
  const named = (title: string) => ({ ...goal("g"), title });
  test.each<[string, Partial<TaskRecord>, Partial<TaskWorkbenchProps>, (container: HTMLElement) => unknown, unknown]>([
    ["a renamed title", { title: "Renamed" }, {}, (container) => container.querySelector(".task-title")?.textContent, "Renamed"],
    ["a renamed goal", {}, { goal: named("Ship it") }, (container) => container.querySelector(".task-goal .link-button")?.textContent, "Goal: Ship it"],
    ["a new run", { runs: [run_with("r1", ["completed"]), run_with("r2", ["running"])] }, {},
      (container) => [...container.querySelectorAll(".run-selector option")].map((option) => option.textContent), ["Run 1", "Run 2 · Latest"]],
    ["the run finished", { runs: [run_with("r1", ["completed"])] }, {},
      () => [screen.queryByRole("button", { name: "Stop run" }), screen.getByRole("button", { name: "Collaboration" }).hasAttribute("disabled")], [null, false]],
    // A plan's first step still runs after the later step's run ended.
    ["an earlier run still running", { runs: [run_with("r1", ["running"]), run_with("r2", ["completed"])] }, {},
      () => [screen.queryByRole("button", { name: "Stop run" }) !== null, screen.getByRole("button", { name: "Collaboration" }).hasAttribute("disabled")], [true, true]],
  ])("the header and toolbar follow %s", async (_name, change, extra, shown, expected) => {
    const first = { onSelectRun: vi.fn(), onModeChange: vi.fn(), goal: named("Old goal") };
    const view = await workbench(started, first);
    const select_now = vi.fn();
    view.rerender(<TaskWorkbench task={{ ...started, ...change }} selectedRunId={null} inspectorOpen={false}
      onToggleInspector={() => undefined} onViewRun={() => undefined} onModeChange={vi.fn()} goal={first.goal} {...extra} onSelectRun={select_now} />);
    expect(shown(view.container)).toEqual(expected);
    // The toolbar calls the callbacks given last.
    fireEvent.change(view.container.querySelector(".run-selector") as HTMLSelectElement, { target: { value: "r1" } });
    expect([first.onSelectRun.mock.calls.length, select_now.mock.calls.length]).toEqual([0, 1]);
  });

  test("a follow-up taken by every running member shows once", async () => {
    vi.useFakeTimers({ toFake: ["Date"] });
    try {
      const capable = (member: string) => ({
        id: `cap-${member}`, taskId: "t", runId: "r", memberId: member, timestamp: "2026-01-01T00:00:00.000Z", kind: "stdout" as const,
        text: `${JSON.stringify({ type: "runtime.capabilities", capabilities: { followUp: true } })}\n`,
      });
      const ports = fake_ports([team_task("t", { runs: [running_run("r", ["a", "b"])], events: [capable("a"), capable("b")] })]);
      // Each member takes the input a moment after the one before.
      const steer = ports.steer_run.bind(ports);
      ports.steer_run = (...args) => (vi.setSystemTime(Date.now() + 40), steer(...args));
      await steer_running_members(ports, "t", "Also update the changelog", "all");
      expect(ports.state.tasks[0].messages.map((message) => message.memberId)).toEqual(["a", "b"]);
      const { container } = await workbench(ports.state.tasks[0]);
      expect([...container.querySelectorAll(".message-group[data-role=user]")].map((group) => group.textContent))
        .toEqual([expect.stringContaining("Also update the changelog")]);
    } finally {
      vi.useRealTimers();
    }
  });

  // A command-line agent prints lines; the other agents reply in Markdown.
  test.each([
    ["generic", "step 1 of 5\nstep 2 of 5\nstep 3 of 5\n", [["P", "step 1 of 5<br>\nstep 2 of 5<br>\nstep 3 of 5"]]],
    ["generic", "one\ntwo\n\nthree\r\nfour", [["P", "one<br>\ntwo"], ["P", "three<br>\nfour"]]],
    ["generic", "before\n```\nx = 1\ny = 2\n```\nafter", [["P", "before"], ["CODE", "x = 1\ny = 2\n"], ["P", "after"]]],
    ["codex", "one\ntwo", [["P", "one\ntwo"]]],
  ] as const)("a %s member's output %j reads as its lines", async (adapter, text, blocks) => {
    const run = run_with("r", ["completed"]);
    const member = { ...run.members[0], runtime: { ...run.members[0].runtime, adapter } };
    const record = task("t", { runs: [{ ...run, members: [member] }], messages: [reply(text, "r", member.id, { text })] });
    const { container } = await workbench(record);
    const shown = async () => [...container.querySelectorAll(".markdown-message p, .markdown-message pre code")]
      .map((block) => [block.tagName, block.innerHTML]);
    // The Markdown pipeline loads on first use.
    await vi.waitFor(async () => expect(await shown()).toEqual(blocks), { timeout: 20_000 });
  });

  test("an empty conversation offers three starters that fill the text area", async () => {
    await workbench(task("t"));
    expect(screen.getByText("Ready to start a task")).toBeDefined();
    fireEvent.click(screen.getByRole("button", { name: "Review recent code changes" }));
    expect(screen.getByRole<HTMLTextAreaElement>("textbox").value).toBe("Review recent code changes");
  });

  test("unsent text stays with its task while another task is shown", async () => {
    const view = await workbench(task("a"));
    const text_area = () => screen.getByRole<HTMLTextAreaElement>("textbox");
    fireEvent.change(text_area(), { target: { value: "Then tidy up" } });
    const show = (id: string) => view.rerender(
      <TaskWorkbench task={task(id)} selectedRunId={null}
        onSelectRun={() => undefined} inspectorOpen={false} onToggleInspector={() => undefined} onViewRun={() => undefined} />,
    );
    show("b");
    expect(text_area().value).toBe("");
    show("a");
    expect(text_area().value).toBe("Then tidy up");
  });

  test.each([
    ["streaming reply", [reply("a", "r", "r-m0", { streaming: true })], "Responding…"],
    ["streaming reasoning", [reply("a", "r", "r-m0", { streaming: true, kind: "reasoning" })], "Thinking…"],
    ["nothing streaming", [reply("a", "r", "r-m0")], "Running…"],
  ])("a running member's footer: %s", async (_name, messages, expected) => {
    await workbench(task("t", { runs: [run_with("r", ["running"])], messages }));
    expect(screen.getByRole("status").textContent).toBe(expected);
  });

  test("reasoning is collapsible and open while it streams", async () => {
    const messages = [reply("think", "r", "r-m0", { kind: "reasoning", streaming: true }), reply("done", "r", "r-m0", { kind: "reasoning" })];
    const { container } = await workbench(task("t", { runs: [run_with("r", ["running"])], messages }));
    const [live, settled] = [...container.querySelectorAll("details")];
    expect([live.open, settled.open]).toEqual([true, false]);
    expect(live.querySelector("summary")?.textContent).toBe("Reasoning Thinking…");
  });

  test("a past run shows only its messages, its snapshot and the return notice", async () => {
    const old_run = { ...run_with("r1", ["completed"]), context: { task: { title: "Old title", acceptance: "", businessStatus: "todo" as const, requirementsVersion: 1 } } };
    const record = task("t", {
      runs: [old_run, run_with("r2", ["completed"])],
      messages: [reply("old", "r1", "r1-m0"), reply("new", "r2", "r2-m0")],
    });
    const select = vi.fn();
    const { container } = await workbench(record, { selectedRunId: "r1", onSelectRun: select });
    expect([...container.querySelectorAll(".message-group")].map((group) => group.textContent)).toEqual([expect.stringContaining("old")]);
    fireEvent.click(screen.getByRole("button", { name: "Return to latest run" }));
    expect(select).toHaveBeenCalledWith(null);
    fireEvent.click(screen.getByRole("tab", { name: "Tasks & orchestration" }));
    const snapshot = within(container.querySelector(".past-run-snapshot") as HTMLElement);
    expect(snapshot.getByText("Context snapshot for this run")).toBeDefined();
    expect(snapshot.getByText("No acceptance criteria were recorded for this run")).toBeDefined();
    expect(snapshot.getByText("No additional role instructions were recorded")).toBeDefined();
  });

  test("a past run's member sessions show each member as the run recorded it, read-only", async () => {
    const old_run = run_with("r1", ["completed", "completed"]);
    const [first, second] = old_run.members;
    const recorded = { ...old_run, members: [{ ...first, model: "gpt-5.5", effectiveReasoningEffort: "high" as const }, second] };
    // Today the members run elsewhere; the past run keeps its own.
    const today = old_run.members.map((member) => ({ ...member, runtimeId: "claude", modelId: "sonnet" }));
    const record = task("t", { mode: "team", members: today, runs: [recorded, run_with("r2", ["completed", "completed"])] });
    const { container } = await workbench(record, { selectedRunId: "r1", members: <p>editor</p> });
    fireEvent.click(screen.getByRole("tab", { name: "Member sessions" }));
    const shown = () => [...container.querySelectorAll(".past-member dd")].map((value) => value.textContent);
    expect(screen.getByText("Historical configuration is read-only")).toBeDefined();
    expect(screen.queryByText("editor")).toBeNull();
    expect(shown()).toEqual(["codex", "gpt-5.5", "High · high"]);
    fireEvent.click(container.querySelectorAll(".member-filter button")[1]);
    expect(shown()).toEqual(["codex", "Runtime default model", "Not recorded"]);
  });

  test("the mode switch is a group named for what it switches, its choice pressed", async () => {
    await workbench(task("t", { mode: "team" }));
    const group = screen.getByRole("group", { name: "Execution mode" });
    expect(within(group).getByRole("button", { name: "Collaboration", pressed: true })).toBeDefined();
    expect(within(group).getByRole("button", { name: "Single agent", pressed: false })).toBeDefined();
  });

  test("member sessions filter the conversation to one member and the user", async () => {
    const run = run_with("r", ["completed", "completed"]);
    const record = task("t", {
      mode: "team",
      members: run.members,
      runs: [run],
      messages: [{ id: "u", role: "user", text: "go", createdAt: "" }, reply("a", "r", "r-m0"), reply("b", "r", "r-m1")],
    });
    const { container } = await workbench(record);
    fireEvent.click(screen.getByRole("tab", { name: "Member sessions" }));
    const texts = () => [...container.querySelectorAll(".message-group")].map((group) => group.getAttribute("data-role"));
    expect(texts()).toEqual(["user", "assistant"]);
    expect(screen.getByText("2 members · Local history")).toBeDefined();
  });

  test("each reply's \"View run\" is described by its member's heading, so a screen reader tells them apart", async () => {
    const run = run_with("r", ["completed", "completed"]);
    const members = [run.members[0], { ...run.members[1], name: "Claude", role: "Review" }];
    const record = task("t", { mode: "team", members, runs: [{ ...run, members }], messages: [reply("a", "r", "r-m0"), reply("b", "r", "r-m1")] });
    await workbench(record);
    for (const whose of [/^Codex ?Execution/, /^Claude ?Review/]) expect(screen.getByRole("button", { name: "View run", description: whose })).toBeDefined();
  });

  test("the list stays pinned while content grows and unpins beyond 64 px", async () => {
    const record = task("t", { runs: [run_with("r", ["running"])], messages: [reply("a", "r", "r-m0")] });
    const view = await workbench(record);
    const list = view.container.querySelector(".conversation-scroll") as HTMLElement;
    let height = 1000;
    Object.defineProperty(list, "scrollHeight", { configurable: true, get: () => height });
    Object.defineProperty(list, "clientHeight", { configurable: true, get: () => 400 });
    height = 1500;
    view.rerender(
      <TaskWorkbench task={{ ...record, messages: [reply("a", "r", "r-m0", { text: "longer" })] }} selectedRunId={null}
        onSelectRun={() => undefined} inspectorOpen={false} onToggleInspector={() => undefined} onViewRun={() => undefined} />,
    );
    expect(list.scrollTop).toBe(1500);
    act(() => {
      list.scrollTop = 1500 - 400 - 64;
      list.dispatchEvent(new Event("scroll"));
    });
    expect(screen.queryByRole("button", { name: "Jump to latest" })).toBeNull();
    act(() => {
      list.scrollTop = 1500 - 400 - 65;
      list.dispatchEvent(new Event("scroll"));
    });
    fireEvent.click(screen.getByRole("button", { name: "Jump to latest" }));
    expect(list.scrollTop).toBe(1500);
    expect(screen.queryByRole("button", { name: "Jump to latest" })).toBeNull();
  });
});

describe("a new showing of the workbench's page", () => {
  test("leaves the tab chosen while another task is opened, and begins again at the conversation", async () => {
    const shown = (record: TaskRecord, showing: number) => (
      <WorkbenchShowingContext.Provider value={showing}>
        <TaskWorkbench task={record} selectedRunId={null} onSelectRun={() => undefined} inspectorOpen={false}
          onToggleInspector={() => undefined} onViewRun={() => undefined} />
      </WorkbenchShowingContext.Provider>
    );
    const selected = () => screen.getAllByRole("tab").find((tab) => tab.getAttribute("aria-selected") === "true")?.textContent;
    const view = await render_english(shown(task("a", { title: "First" }), 0));
    fireEvent.click(screen.getAllByRole("tab").find((tab) => tab.textContent?.startsWith("Artifacts") === true)!);
    expect(selected()).toMatch(/^Artifacts/);
    view.rerender(shown(task("b", { title: "Second" }), 0));
    expect(selected()).toMatch(/^Artifacts/);
    view.rerender(shown(task("b", { title: "Second" }), 1));
    expect(selected()).toBe("Task conversation");
  });
});

describe("task_badge", () => {
  const accepted: TaskResult = {
    id: "x", summary: "", evidence: "tests pass", createdAt: "", verdict: "accepted", requirementsVersion: 0,
  };
  test.each([
    ["no run", task("t"), "idle", "Idle"],
    ["running", task("t", { runs: [run_with("r", ["running"])] }), "running", "Running"],
    ["run finished", task("t", { runs: [run_with("r", ["completed"])] }), "completed", "Run finished · Awaiting acceptance"],
    ["an earlier run still running", task("t", { runs: [run_with("r1", ["running"]), run_with("r2", ["completed"])] }), "running", "Running"],
    ["in review", task("t", { businessStatus: "review", runs: [run_with("r", ["failed"])] }), "failed", "Awaiting acceptance"],
    ["accepted", task("t", { businessStatus: "done", results: [accepted], runs: [run_with("r", ["failed"])] }), "completed", "Task accepted"],
    ["demo", task("t", { demo: true, runs: [run_with("r", ["completed"])] }), "completed", "Completed"],
  ])("%s", async (_name, record, status, label) => {
    const badge = task_badge(record, null);
    expect([badge.status, badge.label.en]).toEqual([status, label]);
  });

  test("a past run shows its own status", async () => {
    const old = run_with("old", ["stopped"]);
    expect(task_badge(task("t", { runs: [old, run_with("r", ["completed"])] }), old).label.en).toBe("Stopped");
  });
});

test("the workbench in Chinese leaves no English behind", async () => {
  const demo = build_demo_snapshot("zh").tasks[0];
  const view = render_in_language(
    <TaskWorkbench task={demo} selectedRunId={null} onSelectRun={() => undefined} inspectorOpen={false}
      onToggleInspector={() => undefined} onViewRun={() => undefined} />,
    "zh",
  );
  await act(async () => undefined);
  expect(view.container.querySelector(".task-workbench")).not.toBeNull();
  // The runtime marks are drawn letters, not words of the interface.
  expect(leftover_english(view.container, ["Cx", "Cl", "Ki", "DS", "Tx", "Command+K"])).toEqual([]);
});
