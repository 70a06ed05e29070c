import { act, cleanup, configure, fireEvent, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, describe, expect, it, vi } from "vitest";
import { line_events, run_member, task_record, task_run } from "../../test-support/event_fixtures";
import type { TaskArtifact } from "../../artifacts";
import { deep_freeze, type TaskRecord } from "../../state";
import { stub_layout, type LayoutStub } from "../../test-support/layout_stubs";
import { render_english } from "../../test-support/render_english";
import { ArtifactTabCount } from "../workbench/ArtifactTabCount";
import { ArtifactsPane } from "../workbench/ArtifactsPane";

afterEach(cleanup);
// A long history's list, found a slice at a time between the page's other
// work, and the clipboard's reply are waited for: on a loaded machine each
// may take seconds.
configure({ asyncUtilTimeout: 15_000 });

const reply = [
  "Wrote [the notes](notes.md).",
  "",
  "```html filename=report.html",
  "<h1>Report</h1>",
  "```",
].join("\n");

function task_with_reply(extra: Partial<TaskRecord> = {}): TaskRecord {
  return deep_freeze(task_record("t", [task_run("r", [run_member("m", "claude", "completed")])], {
    messages: [{ id: "a1", role: "assistant", text: reply, createdAt: "2026-01-01T00:00:01.000Z", runId: "r", memberId: "m" }],
    ...extra,
  }));
}

async function list(task: TaskRecord, run_id: string | null = null) {
  const opened = vi.fn<(artifact: TaskArtifact) => void>();
  const submit = vi.fn();
  await render_english(<ArtifactsPane task={task} runId={run_id} onOpen={opened} onSubmitResult={submit} />);
  return { opened, submit };
}

describe("the artifact list", () => {
  it("lists a reply's document and file with their places, copy and preview, then the results", async () => {
    const user = userEvent.setup();
    const results = [
      { id: "x1", summary: "First try", evidence: "", createdAt: "2026-01-01T00:00:02.000Z", verdict: "rejected", requirementsVersion: 0 },
      { id: "x2", summary: "Done", evidence: "report.html", createdAt: "2026-01-01T00:00:03.000Z", verdict: "accepted", requirementsVersion: 0 },
    ] as const;
    const { opened } = await list(task_with_reply({ results }));
    const rows = screen.getAllByRole("listitem");
    expect(rows.map((row) => row.textContent)).toEqual([
      expect.stringContaining("report.htmlReply content"),
      expect.stringContaining("notes.md/w/notes.md"),
      expect.stringContaining("First tryPending review"),
      expect.stringContaining("DoneAccepted"),
    ]);
    expect(within(rows[0]).getByRole("button", { name: "Copy content" })).toBeTruthy();
    expect(within(rows[1]).getByRole("button", { name: "Copy path" })).toBeTruthy();
    await user.click(within(rows[1]).getByRole("button", { name: "Preview notes.md" }));
    await user.click(within(rows[0]).getByRole("button", { name: "report.html" }));
    expect(opened.mock.calls.map(([artifact]) => [artifact.name, artifact.source]))
      .toEqual([["notes.md", "reply"], ["report.html", "inline"]]);
  });

  it("says when a copy failed, and reads Copied until the button loses the focus", async () => {
    const user = userEvent.setup();
    await list(task_with_reply());
    const copy = screen.getByRole("button", { name: "Copy path" });
    const write = vi.spyOn(navigator.clipboard, "writeText").mockRejectedValueOnce(new Error("refused"));
    await user.click(copy);
    expect(await screen.findByText("Copy failed. Try again.")).toBeTruthy();
    write.mockResolvedValueOnce(undefined);
    await user.click(copy);
    expect(await screen.findByRole("button", { name: "Copied" })).toBeTruthy();
    expect(screen.queryByText("Copy failed. Try again.")).toBeNull();
    await user.tab();
    expect(screen.getByRole("button", { name: "Copy path" })).toBeTruthy();
  });

  it("shows a past run's own artifacts alone, three examples for a demo task, and an empty state", async () => {
    const user = userEvent.setup();
    const { submit } = await list(task_with_reply(), "another-run");
    expect(screen.getByText("No task artifacts yet")).toBeTruthy();
    await user.click(screen.getByRole("button", { name: "Submit result manually" }));
    expect(submit).toHaveBeenCalledTimes(1);
    cleanup();
    await list(task_with_reply({ demo: true }));
    expect(screen.getAllByRole("listitem").map((row) => row.textContent)).toEqual([
      expect.stringContaining("CommandPalette.tsx"),
      expect.stringContaining("useCommandSearch.ts"),
      expect.stringContaining("command-palette.spec.ts"),
    ]);
    expect(screen.getAllByText("Example")).toHaveLength(3);
  });

  // A long history, and a short one whose reply is long: its links are read
  // a block at a time between frames too. Of the task, and of its run.
  const thinking = line_events(Array.from({ length: 2_500 }, (_, n) => ({ type: "assistant", message: { content: [{ type: "thinking", thinking: `step ${n}` }] } })),
    { runId: "r" });
  const long_reply = `${reply}\n\n${Array.from({ length: 120 }, (_, n) => `Paragraph ${n} on [a page](https://example.com/${n % 3}).`).join("\n\n")}`;
  it.each([
    ["a long history", task_with_reply({ events: thinking }), null, 2],
    ["a long reply", task_with_reply({ messages: [{ ...task_with_reply().messages[0], text: long_reply }] }), null, 5],
    ["a long reply's run", task_with_reply({ messages: [{ ...task_with_reply().messages[0], text: long_reply }] }), "r", 5],
  ] as const)("shows %s's list and count once they are found after the first paint, in the order a short one has", async (_, task, run_id, count) => {
    await render_english(<><ArtifactTabCount task={task} runId={run_id} /><ArtifactsPane task={task} runId={run_id} onOpen={vi.fn()} onSubmitResult={vi.fn()} /></>);
    expect(screen.getByRole("status").textContent).toBe("Finding task artifacts…");
    expect(document.querySelector(".tab-count")?.textContent).toBe("");
    const rows = await screen.findAllByRole("listitem");
    expect(rows.map((row) => row.querySelector(".artifact-row-name")?.textContent).slice(0, 2)).toEqual(["report.html", "notes.md"]);
    expect(rows).toHaveLength(count);
    await waitFor(() => expect(document.querySelector(".tab-count")?.textContent).toBe(String(count)));
  });
});

// jsdom lays nothing out: the pane shows 560 px and every row is 56 px high,
// and the pane scrolls as far as the list is high.
const ROW_PX = 56;
const PANE_PX = 560;
const stubs: LayoutStub[] = [
  [Element.prototype, "clientHeight", { get(this: Element) { return this.classList.contains("artifacts-pane") ? PANE_PX : 0; } }],
  [HTMLElement.prototype, "offsetHeight", { get(this: HTMLElement) { return this.classList.contains("artifact-row") ? ROW_PX : 0; } }],
];

describe("a long artifact list", () => {
  stub_layout(stubs);

  // A reply linking 400 files: 400 rows, the newest reply's first.
  const links = Array.from({ length: 400 }, (_, n) => `- [file ${n}](docs/file-${n}.md)`).join("\n");
  const task = deep_freeze(task_record("t", [task_run("r", [run_member("m", "claude", "completed")])], {
    messages: [{ id: "a1", role: "assistant", text: links, createdAt: "2026-01-01T00:00:01.000Z", runId: "r", memberId: "m" }],
  }));
  const names = () => [...document.querySelectorAll<HTMLElement>(".artifact-row")].map((row) => row.querySelector(".artifact-row-name")?.textContent);
  const scroll_to = async (pane: HTMLElement, top: number) => {
    await act(async () => {
      pane.scrollTop = top;
      fireEvent.scroll(pane);
      await Promise.resolve();
    });
  };

  it("keeps the rows in view and a margin in the document, every row reachable by scrolling, and the focused row while it is away", async () => {
    await list(task);
    // A reply this long is read for its links once the first frame is painted.
    await waitFor(() => expect(names()).toContain("file-0.md"));
    const pane = document.querySelector<HTMLElement>(".artifacts-pane")!;
    const most = PANE_PX / ROW_PX + 2 * 8 + 1;
    expect(names().length).toBeLessThanOrEqual(most);
    expect(names()).toContain("file-0.md");
    expect(document.querySelector(".artifact-row")?.getAttribute("aria-setsize")).toBe("400");
    const copy = within(document.querySelector<HTMLElement>('.artifact-row[data-index="1"]')!).getByRole("button", { name: "Copy path" });
    copy.focus();
    await scroll_to(pane, 399 * ROW_PX - PANE_PX);
    expect(names()).toContain("file-399.md");
    expect(names().filter((name) => name !== "file-1.md").length).toBeLessThanOrEqual(most);
    expect(document.activeElement).toBe(copy);
    await scroll_to(pane, 200 * ROW_PX);
    expect(names()).toContain("file-205.md");
    expect(names()).not.toContain("file-150.md");
  });
});
