import { act, cleanup, fireEvent, screen, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, test, vi } from "vitest";
import { apply_runtime_event } from "../../events";
import { codex, running_run, team_task } from "../../test-support/run_ports";
import { assign, type RuntimeEvent, type TaskRecord } from "../../state";
import { FakeStorage } from "../../test-support/storage";
import type { SendDrafts } from "../../store/send_drafts";
import { use_send_drafts, WorkspaceStoreProvider } from "../../store/use_workspace_store";
import { WorkspaceStore } from "../../store/workspace_store";
import { render_english } from "../../test-support/render_english";
import { delete_task } from "../../tasks/delete_task";
import { revert_failed_update } from "../../tasks/revert";
import { update_taking_back } from "../../tasks/update_with_revert";
import { EMPTY_SEND_DRAFT } from "../../runs/send_draft";
import { format_time } from "../../text/time";
import { initial_inspector_state } from "./inspector_state";
import type { TaskArtifact } from "../../artifacts";
import { WorkspaceWorkbench } from "./WorkspaceWorkbench";

// The workbench renders many modules; a busy machine needs more than the default 5 s.
vi.setConfig({ testTimeout: 30_000 });

afterEach(cleanup);

test("a fresh workspace opens on the demo task's workbench", async () => {
  const store = new WorkspaceStore({ storage: new FakeStorage(), language: () => "en" });
  await render_english(
    <WorkspaceStoreProvider store={store}>
      <WorkspaceWorkbench inspector={initial_inspector_state<TaskArtifact>(1536)} onInspectorChange={() => undefined} />
    </WorkspaceStoreProvider>,
  );
  expect(document.querySelector(".task-workbench")).toBeNull();
  await act(() => store.start());
  expect(screen.getByText("Demo task")).toBeDefined();
  expect(document.querySelectorAll(".message-group")).toHaveLength(3);
});

// The header's buttons, the recipient picker and the member editor keep what
// they drew while live events only add output; every other change to the task
// must still reach them.
describe("what the workbench keeps across live events follows the task", () => {
  const running = team_task("t", { runs: [running_run("r", ["a"])] });
  const output = (id: string): RuntimeEvent => ({
    id, taskId: "t", runId: "r", memberId: "a", kind: "stdout", timestamp: "2026-01-01T00:01:00.000Z", text: `${id}\n`,
  });
  const ended = (task: TaskRecord) => assign(task, { runs: [running_run("r", ["a"], { status: "completed" })] });
  const renamed = (task: TaskRecord) => assign(task, { members: task.members.map((member) => member.id === "a" ? { ...member, role: "Reviewer" } : member) });
  const edit_locked = () => screen.getByRole<HTMLButtonElement>("button", { name: "Edit task" }).disabled;
  const picker = () => [
    document.querySelector(".recipient-trigger")?.textContent,
    [...document.querySelectorAll(".recipient-menu .member-notes li")].map((note) => note.textContent).slice(0, 1),
  ];

  async function open_running(task: TaskRecord) {
    const store = new WorkspaceStore({ storage: new FakeStorage(), language: () => "en" });
    await render_english(
      <WorkspaceStoreProvider store={store}>
        <WorkspaceWorkbench inspector={initial_inspector_state<TaskArtifact>(1536)} onInspectorChange={() => undefined} />
      </WorkspaceStoreProvider>,
    );
    await act(() => store.start());
    await act(() => store.update((current) => ({ ...current, tasks: [task], activeTaskId: task.id })));
    return store;
  }

  test("a live event's output reaches the conversation, the member's activity and the send box", async () => {
    const shell = { ...codex, id: "shell", adapter: "generic" as const };
    const run = running_run("r", ["a", "b"], { runtime: shell });
    const store = await open_running(team_task("t", { runs: [{ ...run, members: [run.members[0], { ...run.members[1], status: "completed" }] }] }));
    const at = (second: number) => new Date(Date.UTC(2026, 0, 1, 0, 1, second));
    const placeholder = () => screen.getByRole<HTMLTextAreaElement>("textbox").placeholder;
    const lines = [[1, "first line\n"], [2, "second line\n"], [3, '{"type":"runtime.capabilities","steer":true}\n']] as const;
    for (const [second, text] of lines) {
      if (second === 3) expect(placeholder()).toBe("Write your next instruction; send it when this run finishes…");
      await act(() => store.update((current) => apply_runtime_event(current, { ...output(`e${second}`), timestamp: at(second).toISOString(), text })));
    }
    await waitFor(() => expect(document.querySelector(".message-group .markdown-message")?.textContent).toContain("second line"));
    // The activity follows at the list's pace, a frame or more later on a busy machine.
    const rows = () => [...document.querySelectorAll(".activity-row")].map((row) => row.querySelector(".activity-time")?.textContent ?? null);
    await waitFor(() => expect(rows()).toEqual([format_time(at(3), "en"), null]));
    await waitFor(() => expect(placeholder()).toBe("Message the running agent; type @ to reference a file or folder…"));
  });

  test.each<[string, (task: TaskRecord) => TaskRecord, () => unknown, unknown, unknown]>([
    ["the run ends: the task's buttons unlock", ended, edit_locked, true, false],
    ["the run ends: the picker stops noting the current run", ended, picker,
      ["To: role a · Codex", ["Current run: Codex / Runtime default model / Reasoning: Not recorded"]], ["To: role a · Codex", []]],
    ["a member's role changes: the picker shows it", renamed, picker,
      ["To: role a · Codex", ["Current run: Codex / Runtime default model / Reasoning: Not recorded"]],
      ["To: Reviewer · Codex", ["Current run: Codex / Runtime default model / Reasoning: Not recorded"]]],
  ])("%s", async (_name, change, shown, before, after) => {
    const store = await open_running(running);
    fireEvent.click(screen.getByRole("button", { name: /^To: / }));
    fireEvent.click(screen.getByRole("radio", { name: "role a" }));
    await act(() => store.update((current) => apply_runtime_event(current, output("e1"))));
    expect(shown()).toEqual(before);
    await act(() => store.update((current) => assign(current, { tasks: current.tasks.map(change) })));
    await act(() => store.update((current) => apply_runtime_event(current, output("e2"))));
    expect(shown()).toEqual(after);
  });
});

// What a person typed and chose for a task waits for them while the window
// is open: another task shown, another page visited (the workbench is then gone).
test("a task's unsent text and recipient wait through a task switch and a page visit; a deleted task's go once the deletion is saved", async () => {
  const storage = new FakeStorage();
  const store = new WorkspaceStore({ storage, language: () => "en" });
  const seen: { drafts?: SendDrafts } = {};
  function DraftsProbe() {
    seen.drafts = use_send_drafts();
    return null;
  }
  const page = (workbench: boolean) => (
    <WorkspaceStoreProvider store={store}>
      <DraftsProbe />
      {workbench && <WorkspaceWorkbench inspector={initial_inspector_state<TaskArtifact>(1536)} onInspectorChange={() => undefined} />}
    </WorkspaceStoreProvider>
  );
  const view = await render_english(page(true));
  await act(() => store.start());
  await act(() => store.update((current) => ({ ...current, tasks: [team_task("a"), team_task("b")], activeTaskId: "a" })));
  const text_area = () => screen.getByRole<HTMLTextAreaElement>("textbox");
  const shown = () => [text_area().value, document.querySelector(".recipient-trigger")?.textContent];
  const show = (id: string) => act(() => store.update((current) => ({ ...current, activeTaskId: id })));
  fireEvent.change(text_area(), { target: { value: "Tidy the notes" } });
  fireEvent.click(screen.getByRole("button", { name: /^To: / }));
  fireEvent.click(screen.getByRole("radio", { name: "role b" }));
  await show("b");
  expect(shown()).toEqual(["", "To: All members · 2"]);
  await show("a");
  expect(shown()).toEqual(["Tidy the notes", "To: role b · Codex"]);
  view.rerender(page(false));
  view.rerender(page(true));
  expect(shown()).toEqual(["Tidy the notes", "To: role b · Codex"]);
  // A deletion whose save fails is taken back, and the task's draft is still there.
  storage.held = [];
  const refused = update_taking_back(store.update, (current) => delete_task(current, "a"), revert_failed_update, () => undefined);
  await act(async () => {
    storage.held?.[0].reject(new Error("disk full"));
    storage.held = null;
    await refused.catch(() => undefined);
  });
  expect(store.get_view().state?.tasks.map((each) => each.id)).toEqual(["a", "b"]);
  expect([seen.drafts?.get("a").text, seen.drafts?.get("a").recipient]).toEqual(["Tidy the notes", "b"]);
  await act(() => store.update((current) => delete_task(current, "a")));
  expect(seen.drafts?.get("a")).toBe(EMPTY_SEND_DRAFT);
});
