import { act, cleanup, render } from "@testing-library/react";
import { afterEach, expect, it, vi } from "vitest";
import { deferred, FakeStorage } from "../test-support/storage";
import { WorkspaceStoreProvider } from "../store/use_workspace_store";
import { WorkspaceStore } from "../store/workspace_store";
import { PageRoot } from "./start_page";

// The first render loads the page's modules, slow on a busy machine.
vi.setConfig({ testTimeout: 30_000 });

afterEach(cleanup);

it("draws the page's frame at once, the loading page in the stored language once the summary is in", async () => {
  const storage = new FakeStorage();
  const summary = deferred<unknown>();
  storage.load_summary = () => summary.promise;
  storage.held = [];
  const store = new WorkspaceStore({ storage, language: () => "en" });
  const view = render(<WorkspaceStoreProvider store={store}><PageRoot /></WorkspaceStoreProvider>);
  const started = store.start();
  const shown = () => ({
    title: view.container.querySelector(".title-bar")?.textContent,
    busy: view.container.querySelector("main")?.getAttribute("aria-busy"),
    loading: view.container.querySelector("#workspace .loading")?.textContent,
    status: view.container.querySelector(".status-bar")?.textContent,
  });
  expect(shown()).toEqual({ title: "Veltrane", busy: "true", loading: undefined, status: "" });

  // The stored workspace is in; its save (held) keeps the store loading.
  await act(async () => summary.resolve({ version: 1, settings: { language: "zh", runtimes: [], models: [] }, tasks: [] }));
  // The title bar's command waits for the workspace; the product's name stands once.
  expect(shown()).toEqual({ title: "工作区：Veltrane / 命令面板Ctrl KVeltrane 桌面版", busy: null, loading: "正在加载目标…", status: "浏览器预览" });
  expect(view.container.querySelector<HTMLButtonElement>(".title-command")?.disabled).toBe(true);
  await act(async () => {
    storage.held![0].resolve();
    await started;
  });
});
