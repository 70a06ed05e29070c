import { act, cleanup, fireEvent, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, describe, expect, it, vi } from "vitest";
import { line_events, run_member, runtime_event, task_record, task_run } from "../../test-support/event_fixtures";
import { deep_freeze, type RuntimeEvent, type TaskRecord } from "../../state";
import { stub_layout, type LayoutStub } from "../../test-support/layout_stubs";
import { render_english } from "../../test-support/render_english";
import TracePanel from "./TracePanel";

// jsdom lays nothing out: the list is 720 px high and every row 96 px, and a
// scroll request moves the list.
const ROW_PX = 96;
const LIST_PX = 720;
// Each stubbed property, to be put back as it was.
const stubs: LayoutStub[] = [
  [Element.prototype, "clientHeight", { get(this: Element) { return this.classList.contains("trace-list") ? LIST_PX : 0; } }],
  [Element.prototype, "clientWidth", { get: () => 336 }],
  [HTMLElement.prototype, "offsetHeight", { get(this: HTMLElement) { return this.classList.contains("trace-list-row") ? ROW_PX : 0; } }],
  // The list scrolls as far as its content is high.
  [Element.prototype, "scrollHeight", {
    get(this: Element) { return this.classList.contains("trace-list") ? parseFloat((this.firstElementChild as HTMLElement | null)?.style.height ?? "0") : 0; },
  }],
  [HTMLElement.prototype, "scrollTo", {
    value(this: HTMLElement, options?: ScrollToOptions) {
      if (options?.top !== undefined) this.scrollTop = options.top;
      this.dispatchEvent(new Event("scroll"));
    },
  }],
];
stub_layout(stubs);
afterEach(cleanup);

// A command-line member's output: one record per event.
function generic_task(events: readonly RuntimeEvent[]): TaskRecord {
  return deep_freeze(task_record("t", [task_run("r", [run_member("m", "generic", "completed")])], { events }));
}

function lines(count: number): RuntimeEvent[] {
  return Array.from({ length: count }, (_, index) => runtime_event("stdout", `line ${index}`));
}

async function show(task: TaskRecord) {
  const view = await render_english(<TracePanel task={task} run={task.runs[0]} embedded />);
  const list = screen.getByRole("list", { name: /Run records/ });
  const headings = () => within(list).getAllByRole("button", { expanded: false }).concat(within(list).queryAllByRole("button", { expanded: true }));
  return { view, list, headings };
}

function rendered_indexes(list: HTMLElement): number[] {
  return [...list.querySelectorAll<HTMLElement>(".trace-list-row")].map((row) => Number(row.dataset.index));
}

// Rows, clicks and keys through user-event: slow on a busy machine.
describe("TracePanel", { timeout: 20_000 }, () => {
  it("renders only the visible rows and four more, and keeps the focused row", async () => {
    const { list } = await show(generic_task(lines(200)));
    const visible = LIST_PX / ROW_PX;
    expect(rendered_indexes(list).length).toBeLessThanOrEqual(Math.ceil(visible) + 4);
    expect(screen.getByText("200 records · Live records")).toBeTruthy();
    const first = list.querySelector<HTMLElement>('[data-index="0"] .trace-row-heading')!;
    first.focus();
    // Scrolled far away, the focused row stays in the DOM.
    await act(async () => {
      list.scrollTop = 100 * ROW_PX;
      list.dispatchEvent(new Event("scroll"));
      await Promise.resolve();
    });
    const indexes = rendered_indexes(list);
    expect(indexes).toContain(0);
    // Part of one more row shows at either end of the list.
    expect(indexes.filter((index) => index !== 0).length).toBeLessThanOrEqual(Math.ceil(visible) + 1 + 4);
  });

  it("moves between rows with the arrow keys, Home and End, scrolling the row into view", async () => {
    const user = userEvent.setup();
    const { list } = await show(generic_task(lines(60)));
    const heading = (index: number) => list.querySelector<HTMLElement>(`[data-index="${index}"] .trace-row-heading`);
    heading(0)!.focus();
    await user.keyboard("{ArrowDown}{ArrowDown}");
    expect(document.activeElement).toBe(heading(2));
    await user.keyboard("{ArrowUp}");
    expect(document.activeElement).toBe(heading(1));
    await user.keyboard("{End}");
    expect(document.activeElement).toBe(heading(59));
    await waitFor(() => expect(list.scrollTop).toBeGreaterThan(50 * ROW_PX));
    await user.keyboard("{ArrowDown}");
    expect(document.activeElement).toBe(heading(59));
    await user.keyboard("{Home}");
    expect(document.activeElement).toBe(heading(0));
    await waitFor(() => expect(list.scrollTop).toBeLessThanOrEqual(10));
  });

  it("keeps each row's open state when the errors-only switch is turned off again", async () => {
    const user = userEvent.setup();
    const events = [
      runtime_event("stdout", "plain"),
      runtime_event("stderr", '{"level":"error","message":"boom"}'),
    ];
    const { list } = await show(generic_task(events));
    const row = (title: string) => within(list).getByText(title).closest("button")!;
    await user.click(row("Standard output"));
    await user.click(row("Runtime error"));
    const errors_only = screen.getByRole("button", { name: "Show errors only" });
    await user.click(errors_only);
    expect(within(list).queryByText("Standard output")).toBeNull();
    expect(row("Runtime error").getAttribute("aria-expanded")).toBe("true");
    await user.click(errors_only);
    expect(row("Standard output").getAttribute("aria-expanded")).toBe("true");
    expect(row("Runtime error").getAttribute("aria-expanded")).toBe("true");
  });

  it("shows a call's input, output and duration, and pages 120 raw records by 50", async () => {
    const user = userEvent.setup();
    const start = "2026-01-01T00:00:00.000Z";
    const end = "2026-01-01T00:02:05.000Z";
    const claude_delta = (text: string) => ({ type: "stream_event", event: { type: "content_block_delta", index: 0, delta: { type: "text_delta", text } } });
    const events = [
      ...line_events([{ type: "assistant", message: { id: "a1", content: [{ type: "tool_use", id: "tu1", name: "Write", input: { file_path: "/w/notes.md" } }] } }], { timestamp: start }),
      ...line_events([{ type: "user", message: { content: [{ type: "tool_result", tool_use_id: "tu1", content: "written" }] } }], { timestamp: end }),
      ...line_events([
        { type: "stream_event", event: { type: "message_start", message: { id: "m2" } } },
        { type: "stream_event", event: { type: "content_block_start", index: 0, content_block: { type: "text", text: "" } } },
        ...Array.from({ length: 118 }, (_, index) => claude_delta(`w${index} `)),
      ]),
    ];
    const task = deep_freeze(task_record("t", [task_run("r", [run_member("m", "claude", "completed")])], { events }));
    const { list } = await show(task);
    await user.click(within(list).getByText("File changes").closest("button")!);
    expect(within(list).getByText("2m 5s")).toBeTruthy();
    const input = within(list).getByRole("heading", { name: "Input" }).closest("section")!;
    expect(input.querySelector(".trace-data")?.textContent).toBe('{\n  "file_path": "/w/notes.md"\n}');
    expect(input.querySelector(".trace-data")?.hasAttribute("data-coloured")).toBe(true);
    const output = within(list).getByRole("heading", { name: "Output" }).closest("section")!;
    expect(output.querySelector(".trace-data")?.textContent).toBe("written");

    const reply = within(list).getAllByText("Generating response").map((each) => each.closest("button")!)[0];
    await user.click(reply);
    expect(within(list).getByText("120 raw records")).toBeTruthy();
    const raw_toggles = within(list).getAllByRole("button", { name: /Raw records/ });
    await user.click(raw_toggles.at(-1)!);
    expect(within(list).getByText("1–50 / 120")).toBeTruthy();
    await user.click(within(list).getByRole("button", { name: "Next" }));
    await user.click(within(list).getByRole("button", { name: "Next" }));
    expect(within(list).getByText("101–120 / 120")).toBeTruthy();
    expect(within(list).getByRole<HTMLButtonElement>("button", { name: "Next" }).disabled).toBe(true);
    fireEvent.click(within(list).getByRole("button", { name: "Previous" }));
    expect(within(list).getByText("51–100 / 120")).toBeTruthy();
  });

  it("counts a drawn running call's duration on each second", async () => {
    vi.useFakeTimers({ toFake: ["Date", "setInterval", "clearInterval"] });
    try {
      vi.setSystemTime(new Date("2026-01-01T00:00:09.500Z"));
      const events = line_events([{ type: "assistant", message: { id: "a1", content: [{ type: "tool_use", id: "tu1", name: "Write", input: { file_path: "/w/notes.md" } }] } }],
        { timestamp: "2026-01-01T00:00:00.000Z" });
      const task = deep_freeze(task_record("t", [task_run("r", [run_member("m", "claude", "running")])], { events }));
      const { list } = await show(task);
      expect(within(list).getByText("9.5 s")).toBeTruthy();
      act(() => void vi.advanceTimersByTime(1000));
      expect(within(list).getByText("11 s")).toBeTruthy();
    } finally {
      vi.useRealTimers();
    }
  });

  it("says so when there is nothing, or no error, to show", async () => {
    const user = userEvent.setup();
    await show(generic_task([]));
    expect(screen.getByText("Waiting for run events")).toBeTruthy();
    await user.click(screen.getByRole("button", { name: "Show errors only" }));
    expect(screen.getByText("No error events")).toBeTruthy();
    expect(screen.getByText("No recognized errors in the current filter.")).toBeTruthy();
  });
});
