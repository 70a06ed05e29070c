import { act, cleanup, screen } from "@testing-library/react";
import { afterEach, expect, test, vi } from "vitest";
import { FakeStorage } from "../../store/test_storage";
import { WorkspaceStoreProvider } from "../../store/use_workspace_store";
import { WorkspaceStore } from "../../store/workspace_store";
import { render_english } from "../../test-support/render_english";
import { initial_inspector_state } from "./inspector_state";
import type { LinkedArtifact } from "./WorkbenchPage";
import { WorkspaceWorkbench } from "./WorkspaceWorkbench";

// The workbench renders many modules; a busy machine needs more than the default 5 s.
vi.setConfig({ testTimeout: 30_000 });

afterEach(cleanup);

test("a fresh workspace opens on the demo task's workbench", async () => {
  const store = new WorkspaceStore({ storage: new FakeStorage(), language: () => "en" });
  await render_english(
    <WorkspaceStoreProvider store={store}>
      <WorkspaceWorkbench inspector={initial_inspector_state<LinkedArtifact>(1536)} onInspectorChange={() => undefined} />
    </WorkspaceStoreProvider>,
  );
  expect(document.querySelector(".task-workbench")).toBeNull();
  await act(() => store.start());
  expect(screen.getByText("Demo task")).toBeDefined();
  expect(document.querySelectorAll(".message-group")).toHaveLength(3);
});
