import { act, cleanup, fireEvent, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { snapshot, task } from "../../test-support/snapshots";
import { FakeNativeIpc, in_native_shell, leave_native_shell } from "../../test-support/fake_ipc";
import { deferred } from "../../test-support/storage";
import { keep_focus } from "../ui";

let ipc: FakeNativeIpc;
beforeEach(() => {
  ipc = new FakeNativeIpc();
  ipc.answer("storage_info", { path: "/data", bytes: 2048 });
});
afterEach(() => {
  cleanup();
  leave_native_shell();
});

// The desktop modules load afresh for each test, slow on a busy machine.
vi.setConfig({ testTimeout: 30_000 });

const workspace = (active: string) => snapshot([task("t1", { title: "Ship release" }), task("t2", { title: "Fix bug" })], { activeTaskId: active });
const exported_path = "/data/exports/t2-0b4c.json";

async function show(active: string, exported: () => Promise<string>) {
  const [{ StorageSection }, { render_english }] = await in_native_shell(ipc, () => Promise.all([
    import("./StorageSection"), import("../../test-support/render_english"),
  ]));
  await render_english(<StorageSection snapshot={workspace(active)} onExportTask={exported} />);
  return screen.getByRole<HTMLButtonElement>("button", { name: "Export task" });
}

describe("the export of the current task", () => {
  it("names the selected task, says where its file went and shows it in the file manager", async () => {
    ipc.answer("open_artifact", null);
    const exported = vi.fn(() => Promise.resolve(exported_path));
    const button = await show("t2", exported);
    expect(document.querySelector(".settings-export-current")?.textContent).toBe("Current task: Fix bug");
    await act(async () => fireEvent.click(button));
    expect([exported.mock.calls.length, document.querySelector(".settings-export-done")?.textContent]).toEqual([1, `Exported: ${exported_path}`]);
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Show in File Manager" })));
    expect(ipc.calls.filter((call) => call.command === "open_artifact").map((call) => call.args))
      .toEqual([{ directory: "/data/exports", path: exported_path, reveal: true }]);
  });

  // what fails, then the text shown
  it.each<[string, () => void, string]>([
    ["the export", () => undefined, "Export failed: No space left on device"],
    ["showing the file", () => ipc.reject("open_artifact", "The system could not open this file."), "The system could not open this file."],
  ])("shows a failure of %s where it was asked for", async (what, script, message) => {
    script();
    const button = await show("t2", () => (what === "the export" ? Promise.reject(new Error(message)) : Promise.resolve(exported_path)));
    await act(async () => fireEvent.click(button));
    if (what !== "the export") await act(async () => fireEvent.click(screen.getByRole("button", { name: "Show in File Manager" })));
    expect(screen.getByRole("alert").textContent).toBe(message);
  });

  // Pressed from the keyboard, each keeps the focus through what it started and refuses another press meanwhile.
  it.each<[string, () => void]>([
    ["Refresh", () => ipc.defer("storage_info")],
    ["Export task", () => undefined],
  ])("keeps the focus on \"%s\" while it runs", async (name, hold) => {
    const stop = keep_focus(document);
    try {
      const export_done = deferred<string>();
      const exported = vi.fn(() => export_done.promise);
      await show("t2", exported);
      const button = screen.getByRole("button", { name });
      hold();
      button.focus();
      fireEvent.keyDown(button, { key: "Enter" });
      await act(async () => fireEvent.click(button));
      await act(async () => fireEvent.click(button));
      const during = [document.activeElement, button.getAttribute("aria-disabled")];
      const calls = [ipc.calls_of("storage_info").length, exported.mock.calls.length];
      expect([during, calls]).toEqual([[button, "true"], name === "Refresh" ? [2, 0] : [1, 1]]);
    } finally {
      stop();
    }
  });

  it("is refused while the selected task no longer exists", async () => {
    const exported = vi.fn(() => Promise.resolve(exported_path));
    const button = await show("gone", exported);
    expect([button.disabled, document.querySelector(".settings-export .settings-muted")?.textContent]).toEqual([true, "No task is open."]);
  });
});
