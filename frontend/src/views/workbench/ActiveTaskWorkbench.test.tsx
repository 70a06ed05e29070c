import { cleanup, screen } from "@testing-library/react";
import { render_english } from "../../test-support/render_english";
import { afterEach, expect, test, vi } from "vitest";
import { snapshot, task } from "../../state/test_snapshots";
import { ActiveTaskWorkbench } from "./ActiveTaskWorkbench";
import { initial_inspector_state } from "./inspector_state";
import type { LinkedArtifact } from "./WorkbenchPage";

afterEach(cleanup);

test("the active task's workbench makes each task ready when it is opened", async () => {
  const ensure = vi.fn(() => Promise.resolve(task("a")));
  const workspace = snapshot([task("a", { title: "First" }), task("b", { title: "Second" })], { activeTaskId: "a" });
  const props = { ensureTaskReady: ensure, inspector: initial_inspector_state<LinkedArtifact>(1536), onInspectorChange: () => undefined };
  const view = await render_english(<ActiveTaskWorkbench snapshot={workspace} {...props} />);
  expect(screen.getByRole("heading", { name: "First" })).toBeDefined();
  view.rerender(<ActiveTaskWorkbench snapshot={{ ...workspace, activeTaskId: "b" }} {...props} />);
  expect(screen.getByRole("heading", { name: "Second" })).toBeDefined();
  expect(ensure.mock.calls).toEqual([["a"], ["b"]]);
});
