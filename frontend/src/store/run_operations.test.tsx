import { act, fireEvent, screen, waitFor } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { apply_runtime_event } from "../events";
import { codex, team_member, team_task } from "../test-support/run_ports";
import type { PlanStep, TaskRecord } from "../state";
import { default_settings } from "../state/defaults";
import { snapshot } from "../test-support/snapshots";
import { render_english } from "../test-support/render_english";
import { NoticeToasts } from "../views/notices/NoticeToasts";
import { create_run_operations, type RunCommands } from "./run_operations";
import { FakeStorage, settle } from "../test-support/storage";
import { WorkspaceStoreProvider } from "./use_workspace_store";
import { WorkspaceStore } from "./workspace_store";

function fake_commands(): RunCommands & { [K in keyof RunCommands]: ReturnType<typeof vi.fn> } {
  return {
    start_run_request: vi.fn(() => Promise.resolve()),
    stop_run_member: vi.fn(() => Promise.resolve()),
    steer_run_member: vi.fn(() => Promise.resolve()),
    answer_permission: vi.fn(() => Promise.resolve()),
    goal_assistant_directory: vi.fn((id: string) => Promise.resolve(`/managed/${id}`)),
  };
}

async function started(tasks: readonly TaskRecord[]) {
  const storage = new FakeStorage();
  storage.summary = snapshot(tasks, { activeTaskId: tasks[0].id, settings: { ...default_settings("en"), runtimes: [codex] } });
  const store = new WorkspaceStore({ storage, language: () => "en" });
  await store.start();
  const commands = fake_commands();
  return { store, commands, runs: create_run_operations(store, commands, true) };
}

const step = (id: string, extra: Partial<PlanStep> = {}): PlanStep => ({
  id, title: `Step ${id}`, instructions: `Do ${id}`, kind: "agent", memberIds: ["a"], dependsOn: [], expectedOutput: "",
  failurePolicy: "halt", status: "pending", ...extra,
});

describe("the page's run operations over the workspace store", () => {
  it("records a refused launch as the member's failure, shows it as a notice and shows the new run", async () => {
    const { store, commands, runs } = await started([team_task("t", { members: [team_member("a")] })]);
    commands.start_run_request.mockRejectedValueOnce("Could not start codex: not found");
    const shown: string[] = [];
    runs.on_run_shown((task_id) => shown.push(task_id));
    const view = await render_english(<WorkspaceStoreProvider store={store} runs={runs}><NoticeToasts /></WorkspaceStoreProvider>);

    await act(() => runs.start_task_run("t", "go", "all").then(() => undefined));
    expect(shown).toEqual(["t"]);
    expect(store.get_view().state!.tasks[0].runs.at(-1)!.members[0].status).toBe("failed");
    expect(runs.notices.get().map((notice) => notice.text)).toEqual(["Failed to start Codex: Could not start codex: not found"]);

    // The toast view renders the channel and dismisses from it.
    await waitFor(() => expect(view.container.querySelector(".notice-toast")?.textContent).toContain("Failed to start Codex"));
    fireEvent.click(screen.getByRole("button", { name: "Dismiss" }));
    expect(runs.notices.get()).toEqual([]);
    expect(view.container.querySelectorAll(".notice-toast")).toHaveLength(0);
    view.unmount();
  });

  it("keeps a running plan moving: each change makes one pass, and a started step never starts again", async () => {
    vi.useFakeTimers();
    try {
      // B waits only for member a, busy with A.
      const plan = [step("A"), step("B")];
      const { store, commands, runs } = await started([
        team_task("t", { members: [team_member("a")], plan }),
      ]);
      const stop = runs.watch_orchestration();
      await runs.toggle_orchestration("t", true);
      await vi.runAllTimersAsync();
      expect(commands.start_run_request).toHaveBeenCalledTimes(1);
      // Changes while the step runs start nothing more.
      await store.update((current) => ({ ...current, tasks: current.tasks.map((task) => ({ ...task, title: "renamed" })) }));
      await vi.runAllTimersAsync();
      expect(commands.start_run_request).toHaveBeenCalledTimes(1);
      const [[request]] = commands.start_run_request.mock.calls as [[{ prompt: string }]];
      expect(request.prompt).toContain("Step A");
      expect(store.get_view().state!.tasks[0].plan!.map((s) => s.status)).toEqual(["running", "pending"]);

      stop();
      // Unwatched: A's end frees member a, but nothing starts B until the page watches again.
      const run = store.get_view().state!.tasks[0].runs[0];
      store.update((current) => apply_runtime_event(current, {
        id: "e", taskId: "t", runId: run.id, memberId: "a", timestamp: "2026-01-01T00:00:00.000Z", kind: "completed", text: "",
      })).catch(() => undefined);
      await vi.runAllTimersAsync();
      await settle();
      expect(store.get_view().state!.tasks[0].plan!.map((s) => s.status)).toEqual(["review", "pending"]);
      expect(commands.start_run_request).toHaveBeenCalledTimes(1);
      const again = runs.watch_orchestration();
      await vi.runAllTimersAsync();
      expect(commands.start_run_request).toHaveBeenCalledTimes(2);
      expect(store.get_view().state!.tasks[0].plan!.map((s) => s.status)).toEqual(["review", "running"]);
      again();
    } finally {
      vi.useRealTimers();
    }
  });
});
