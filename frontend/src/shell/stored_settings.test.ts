import { afterEach, describe, expect, it } from "vitest";
import { FakeNativeIpc, in_native_shell, leave_native_shell } from "../test-support/fake_ipc";
import { read_stored_settings } from "./stored_settings";

afterEach(() => {
  localStorage.clear();
  leave_native_shell();
});

describe("the stored settings in the browser preview", () => {
  it.each<[string, Record<string, string>, unknown]>([
    ["nothing stored", {}, null],
    ["the current key", { "veltrane.preview.v1": '{"settings":{"language":"en"}}' }, { language: "en" }],
    ["the former key when the current is absent", { "lumentarium.preview.v1": '{"settings":{"language":"zh"}}' }, { language: "zh" }],
    ["the current key over the former",
      { "veltrane.preview.v1": '{"settings":{"theme":"light"}}', "lumentarium.preview.v1": '{"settings":{"language":"zh"}}' },
      { theme: "light" }],
    ["damaged text", { "veltrane.preview.v1": "{" }, null],
    ["settings that are no record", { "veltrane.preview.v1": '{"settings":[1]}' }, null],
  ])("%s", async (_name, stored, settings) => {
    for (const [key, text] of Object.entries(stored)) localStorage.setItem(key, text);
    await expect(read_stored_settings()).resolves.toEqual(settings);
  });
});

describe("the stored settings in the desktop application", () => {
  it.each<[unknown, unknown]>([
    [null, null],
    [{ settings: { language: "zh", theme: "cobalt2" }, tasks: [] }, { language: "zh", theme: "cobalt2" }],
  ])("come from the workspace summary %j", async (summary, settings) => {
    const ipc = new FakeNativeIpc().answer("load_workspace_summary", summary);
    const desktop = await in_native_shell(ipc, () => import("./stored_settings"));
    await expect(desktop.read_stored_settings()).resolves.toEqual(settings);
    expect(ipc.commands()).toEqual(["load_workspace_summary"]);
  });
});
