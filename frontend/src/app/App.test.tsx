import { screen, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { FakeNativeIpc, in_native_shell, leave_native_shell } from "../test-support/fake_ipc";
import { leftover_english, render_in_language } from "../test-support/render_in_language";
import { App } from "./App";

afterEach(leave_native_shell);

describe("the application frame", () => {
  it("announces the browser preview and its storage outside the native shell", async () => {
    const view = render_in_language(<App />, "en");
    expect((await screen.findByRole("contentinfo")).textContent).toBe("Browser preview");
    await waitFor(() => expect(view.container.querySelector("#storage-info .value")?.textContent).toBe("Browser preview storage"));
    expect(view.container.querySelectorAll(".window-dots i")).toHaveLength(3);
    view.unmount();
  });

  it("speaks Chinese throughout in Chinese", async () => {
    const view = render_in_language(<App />, "zh");
    await screen.findByText("浏览器预览存储");
    expect(leftover_english(view.container)).toEqual([]);
    view.unmount();
  });

  it("shows the native storage path, or the native failure, in the desktop application", async () => {
    const ipc = new FakeNativeIpc().reject("storage_info", "Error: Storage lock unavailable");
    const { App: DesktopApp } = await in_native_shell(ipc, () => import("./App"));
    const { render_in_language: render_desktop } = await import("../test-support/render_in_language");
    const view = render_desktop(<DesktopApp />, "zh");
    await waitFor(() => expect(view.container.querySelector("#storage-info .value")?.textContent).toBe("Storage lock unavailable"));
    expect(view.container.querySelector(".status-bar")?.textContent).toBe("本地桌面应用");
    expect(view.container.querySelector(".window-dots")).toBeNull();
    view.unmount();
  });
});
