import { act, cleanup } from "@testing-library/react";
import { afterEach, describe, expect, test, vi } from "vitest";
import { apply_runtime_event } from "../../events";
import { running_run, team_task } from "../../test-support/run_ports";
import type { RuntimeEvent } from "../../state";
import { FakeStorage } from "../../test-support/storage";
import { WorkspaceStoreProvider } from "../../store/use_workspace_store";
import { WorkspaceStore } from "../../store/workspace_store";
import { render_english } from "../../test-support/render_english";
import { format_time } from "../../text/time";
import { RunActionsContext, type RunActions } from "../runs/run_actions";
import { LiveTaskContext } from "./live_task";
import { RunStatusLines } from "./RunStatusLines";

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const actions: RunActions = {
  send: () => Promise.resolve(),
  stop_active: () => Promise.resolve(),
  respond: () => Promise.resolve(),
  read_paste: () => Promise.resolve([]),
  desktop: true,
};

let sequence = 0;
function output(second: number, text: string): RuntimeEvent {
  sequence += 1;
  return {
    id: `e${sequence}`, taskId: "t", runId: "r", memberId: "a", kind: "stdout",
    timestamp: `2026-01-01T00:01:${String(second).padStart(2, "0")}.000Z`, text,
  };
}

const asking = JSON.stringify({
  type: "runtime.permission_requested", requestId: "q", toolCall: { title: "Bash" },
  options: [{ optionId: "allow", name: "Allow", kind: "allow_once" }],
}) + "\n";

describe("the run's status lines in the live workbench", () => {
  test("show what a member does at the shared tick while it streams, and an approval that comes at once", async () => {
    vi.useFakeTimers({ toFake: ["requestAnimationFrame", "cancelAnimationFrame", "performance", "setTimeout", "clearTimeout"] });
    const store = new WorkspaceStore({ storage: new FakeStorage(), language: () => "en" });
    await store.start();
    const record = team_task("t", { runs: [running_run("r", ["a"])], events: [output(0, "hello\n")] });
    await store.update((current) => ({ ...current, tasks: [record], activeTaskId: "t" }));
    const shown = store.get_view().state!.tasks[0];
    const view = await render_english(
      <WorkspaceStoreProvider store={store}>
        <LiveTaskContext.Provider value>
          <RunActionsContext.Provider value={actions}>
            <RunStatusLines task={shown} run={shown.runs[0]} past={false} memberId={null} onStop={undefined} onViewRun={() => undefined} />
          </RunActionsContext.Provider>
        </LiveTaskContext.Provider>
      </WorkspaceStoreProvider>,
    );
    const last_spoke = () => view.container.querySelector(".activity-time")?.textContent;
    const cards = () => view.container.querySelectorAll(".approval-member").length;
    const stream = (event: RuntimeEvent) => act(async () => {
      await store.update((current) => apply_runtime_event(current, event));
      await vi.advanceTimersByTimeAsync(20);
    });
    expect(last_spoke()).toBe(format_time("2026-01-01T00:01:00.000Z", "en"));

    await stream(output(5, "more\n"));
    expect(last_spoke()).toBe(format_time("2026-01-01T00:01:00.000Z", "en"));
    await stream(output(6, asking));
    expect(cards()).toBe(1);
    expect(last_spoke()).toBe(format_time("2026-01-01T00:01:06.000Z", "en"));

    await stream(output(9, "still going\n"));
    expect(last_spoke()).toBe(format_time("2026-01-01T00:01:06.000Z", "en"));
    await act(() => vi.advanceTimersByTimeAsync(250));
    expect(last_spoke()).toBe(format_time("2026-01-01T00:01:09.000Z", "en"));
    expect(cards()).toBe(1);
  });
});
