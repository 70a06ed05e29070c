import { cleanup, screen } from "@testing-library/react";
import { render_english } from "../../test-support/render_english";
import { afterEach, expect, test, vi } from "vitest";
import type { RunViewRequest } from "../../navigation";
import { run_with, snapshot, task } from "../../test-support/snapshots";
import { ActiveTaskWorkbench } from "./ActiveTaskWorkbench";
import { initial_inspector_state } from "./inspector_state";
import { use_inspector_state } from "./use_inspector_state";
import type { TaskArtifact } from "../../artifacts";

// The workbench renders many modules; a busy machine needs more than the default 5 s.
vi.setConfig({ testTimeout: 30_000 });

afterEach(cleanup);

test("the active task's workbench makes each task ready when it is opened", async () => {
  const ensure = vi.fn(() => Promise.resolve(task("a")));
  const workspace = snapshot([task("a", { title: "First" }), task("b", { title: "Second" })], { activeTaskId: "a" });
  const props = { ensureTaskReady: ensure, inspector: initial_inspector_state<TaskArtifact>(1536), onInspectorChange: () => undefined };
  const view = await render_english(<ActiveTaskWorkbench snapshot={workspace} {...props} />);
  expect(screen.getByRole("heading", { name: "First" })).toBeDefined();
  view.rerender(<ActiveTaskWorkbench snapshot={{ ...workspace, activeTaskId: "b" }} {...props} />);
  expect(screen.getByRole("heading", { name: "Second" })).toBeDefined();
  expect(ensure.mock.calls).toEqual([["a"], ["b"]]);
});

test("a run asked for from outside is shown once, with a member's trace open in the inspector", async () => {
  const workspace = snapshot([task("a", { title: "First", runs: [run_with("r1", ["completed"]), run_with("r2", ["running"])] })], { activeTaskId: "a" });
  const taken = vi.fn();
  // request, then: the inspector open, the shown run, and the trace's run and
  // member (no trace drawn in an inspector never opened)
  const cases: [RunViewRequest, [boolean, string, string | undefined, string | undefined]][] = [
    [{ taskId: "a", runId: "r1" }, [false, "r1", undefined, undefined]],
    [{ taskId: "a", runId: "r2", memberId: "r2-m0" }, [true, "r2", "r2", "r2-m0"]],
    [{ taskId: "a", runId: "r1", memberId: "r1-m0" }, [true, "r1", "r1", "r1-m0"]],
  ];
  for (const [request, expected] of cases) {
    function Harness() {
      const [inspector, change] = use_inspector_state<TaskArtifact>();
      return <ActiveTaskWorkbench snapshot={workspace} ensureTaskReady={() => Promise.resolve(workspace.tasks[0])}
        inspector={inspector} onInspectorChange={change} runRequest={request} onRunRequestTaken={taken} />;
    }
    await render_english(<Harness />);
    const trace = document.querySelector<HTMLElement>(".trace-tab");
    expect([
      document.querySelector(".workbench-inspector")?.hasAttribute("inert") === false,
      document.querySelector<HTMLSelectElement>(".run-selector")?.value,
      trace?.dataset.runId,
      trace?.dataset.memberId,
    ]).toEqual(expected);
    cleanup();
  }
  expect(taken).toHaveBeenCalledTimes(3);
});
