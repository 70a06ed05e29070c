import { act, cleanup, screen, waitFor } from "@testing-library/react";
import { afterEach, expect, test } from "vitest";
import type { ChatMessage, RunMember, TaskRecord } from "../../state";
import { run_with, task } from "../../test-support/snapshots";
import { render_english } from "../../test-support/render_english";
import { RunCountStatus } from "../runs/RunCountStatus";
import { RunAnnouncer } from "./RunAnnouncer";
import { apply_runtime_event } from "../../events";
import { running_run, team_task } from "../../test-support/run_ports";
import { FakeStorage } from "../../test-support/storage";
import { WorkspaceStoreProvider } from "../../store/use_workspace_store";
import { WorkspaceStore } from "../../store/workspace_store";
import { LiveTaskContext } from "./live_task";

afterEach(cleanup);

const reply = (text: string, streaming: boolean): ChatMessage =>
  ({ id: "a1", role: "assistant", text, createdAt: "2026-01-01T00:00:01.000Z", runId: "r1", memberId: "r1-m0", ...(streaming ? { streaming } : {}) });
const asked: ChatMessage = { id: "u1", role: "user", text: "Ship it", createdAt: "2026-01-01T00:00:00.000Z", runId: "r1" };
const at = (status: RunMember["status"], messages: readonly ChatMessage[]): TaskRecord =>
  task("t1", { runs: [run_with("r1", [status])], messages: [asked, ...messages] });

test("the workbench's log tells of a finished reply and a run's ending, not of each streamed character", async () => {
  const view = await render_english(<RunAnnouncer task={at("running", [])} />);
  const log = screen.getByRole("log", { name: "Run updates" });
  const told = () => [...log.querySelectorAll("p")].map((line) => line.textContent);
  // the task as it changes, then what the log holds
  for (const [shown, lines] of [
    [at("running", [reply("Build", true)]), []],
    [at("running", [reply("Building the release", true)]), []],
    [at("running", [reply("Built the   release\nand signed it.", false)]), ["Codex replied: Built the release and signed it."]],
    [at("completed", [reply("Built the   release\nand signed it.", false)]), ["Codex replied: Built the release and signed it.", "Codex: Completed"]],
  ] as const) {
    view.rerender(<RunAnnouncer task={shown} />);
    expect(told()).toEqual(lines);
  }
});

test("a run that started and ended between two looks is told too", async () => {
  const view = await render_english(<RunAnnouncer task={task("t1")} />);
  view.rerender(<RunAnnouncer task={at("completed", [reply("Done.", false)])} />);
  expect([...screen.getByRole("log").querySelectorAll("p")].map((line) => line.textContent)).toEqual(["Codex replied: Done.", "Codex: Completed"]);
});

test("replies of an ended run that come with the task's history are not told", async () => {
  const view = await render_english(<RunAnnouncer task={at("completed", [])} />);
  view.rerender(<RunAnnouncer task={at("completed", [reply("An old reply.", false)])} />);
  expect(screen.getByRole("log").querySelectorAll("p")).toHaveLength(0);
});

test("the status bar's count of running members is a status", async () => {
  await render_english(<RunCountStatus count={0} />);
  expect(screen.getByRole("status").textContent).toBe("No active runs");
});

test("in the live workbench, a member's run that streams and ends is told once it ends", async () => {
  const store = new WorkspaceStore({ storage: new FakeStorage(), language: () => "en" });
  await store.start();
  await store.update((current) => ({ ...current, tasks: [team_task("t", { runs: [running_run("r", ["a"])] })], activeTaskId: "t" }));
  const shown = store.get_view().state!.tasks[0];
  await render_english(
    <WorkspaceStoreProvider store={store}>
      <LiveTaskContext.Provider value><RunAnnouncer task={shown} /></LiveTaskContext.Provider>
    </WorkspaceStoreProvider>,
  );
  const told = () => [...screen.getByRole("log").querySelectorAll("p")].map((line) => line.textContent);
  let second = 0;
  const event = (kind: "stdout" | "completed", text: string) => act(() => store.update((current) => apply_runtime_event(current, {
    id: `e${++second}`, taskId: "t", runId: "r", memberId: "a", kind, text, timestamp: `2026-01-01T00:01:${String(second).padStart(2, "0")}.000Z`,
  })));
  await event("stdout", "compiling\n");
  await event("stdout", "linking\n");
  expect(told()).toEqual([]);
  await event("completed", "");
  await waitFor(() => expect(told().at(-1)).toMatch(/: Completed$/));
});
