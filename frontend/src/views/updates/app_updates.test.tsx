import { act, cleanup, fireEvent, renderHook, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { UpdateDownloadEvent, UpdateInfo } from "../../shell/native_records";
import { deferred } from "../../test-support/storage";
import { keep_focus } from "../ui";
import { render_english } from "../../test-support/render_english";
import { AppUpdateContext, type AppUpdateView } from "./AppUpdateProvider";
import { AppUpdatesPanel } from "./AppUpdatesSection";
import { use_app_update, UPDATE_CHECK_INTERVAL, type AppUpdate, type UpdateCommands } from "./use_app_update";
import type { UpdateBlockers } from "./update_blockers";

beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const found = (version?: string): UpdateInfo => ({ currentVersion: "0.7.2", ...(version === undefined ? {} : { version }) });

function fake_commands(answers: (UpdateInfo | Error)[]) {
  const commands = {
    check_update: vi.fn(() => {
      const answer = answers.shift() ?? found();
      return answer instanceof Error ? Promise.reject(answer) : Promise.resolve(answer);
    }),
    download_update: vi.fn((_on: (message: UpdateDownloadEvent) => void) => Promise.resolve()),
    install_update: vi.fn(() => Promise.resolve()),
    restart_after_update: vi.fn(() => Promise.resolve()),
  } satisfies UpdateCommands;
  return commands;
}

function hook(commands: UpdateCommands, options: { can_apply?: () => boolean; desktop?: boolean } = {}) {
  const onAvailable = vi.fn();
  const rendered = renderHook(() => use_app_update({
    ready: true, canApplyUpdate: options.can_apply ?? (() => true), onAvailable, commands, desktop: options.desktop ?? true,
  }));
  return { ...rendered, onAvailable };
}

const tick = (ms: number) => act(() => vi.advanceTimersByTimeAsync(ms));

describe("the update flow", () => {
  it("checks at once and every six hours, announcing a version once and a newer one again", async () => {
    const commands = fake_commands([found("0.8.0"), found("0.8.0"), found("0.9.0")]);
    const { result, onAvailable } = hook(commands);
    await tick(0);
    await tick(UPDATE_CHECK_INTERVAL);
    const after_two = [commands.check_update.mock.calls.length, onAvailable.mock.calls.length];
    await tick(UPDATE_CHECK_INTERVAL);
    expect([after_two, onAvailable.mock.calls.map(([info]) => (info as UpdateInfo).version), result.current.phase]).toEqual([
      [2, 1], ["0.8.0", "0.9.0"], "available",
    ]);
  });

  it("keeps the phase and the found version after a failed check and adds the error", async () => {
    const commands = fake_commands([found("0.8.0"), new Error("network unreachable")]);
    const { result } = hook(commands);
    await tick(0);
    await act(() => result.current.check());
    const { phase, info, error } = result.current;
    expect({ phase, info, error }).toEqual({ phase: "available", info: found("0.8.0"), error: { stage: "check", message: "network unreachable" } });
  });

  it("checks nothing while a download runs, ignores messages after it ends, and installs only when allowed", async () => {
    const commands = fake_commands([found("0.8.0")]);
    const download = deferred();
    let send: (message: UpdateDownloadEvent) => void = () => undefined;
    commands.download_update.mockImplementation((on) => {
      send = on;
      return download.promise;
    });
    let allowed = false;
    const { result } = hook(commands, { can_apply: () => allowed });
    await tick(0);
    let downloading: Promise<void> = Promise.resolve();
    act(() => {
      downloading = result.current.download();
    });
    act(() => {
      send({ event: "Started", data: { contentLength: 2048 } });
      send({ event: "Progress", data: { chunkLength: 1024 } });
    });
    await tick(UPDATE_CHECK_INTERVAL);
    const during = [result.current.phase, result.current.downloadedBytes, result.current.totalBytes, commands.check_update.mock.calls.length];
    await act(async () => {
      download.resolve();
      await downloading;
    });
    act(() => send({ event: "Progress", data: { chunkLength: 1024 } }));
    await act(() => result.current.install());
    const refused = [result.current.phase, commands.install_update.mock.calls.length];
    allowed = true;
    await act(() => result.current.install());
    expect([during, result.current.downloadedBytes, refused, result.current.phase]).toEqual([
      ["downloading", 1024, 2048, 1], 1024, ["downloaded", 0], "installed",
    ]);
  });

  it("runs no check in the browser preview", async () => {
    const commands = fake_commands([found("0.8.0")]);
    const { result } = hook(commands, { desktop: false });
    await tick(UPDATE_CHECK_INTERVAL);
    await act(() => result.current.check());
    expect([commands.check_update.mock.calls.length, result.current.phase]).toEqual([0, "idle"]);
  });
});

const idle_blockers: UpdateBlockers = { loaded: true, running_members: 0, orchestration_running: false, unsaved: false };

function panel(update: Partial<AppUpdate>, blockers: Partial<UpdateBlockers> = {}) {
  const noop = () => Promise.resolve();
  const value: AppUpdateView = {
    update: { phase: "idle", info: found(), downloadedBytes: 0, desktop: true, check: noop, download: noop, install: noop, restart: noop, ...update },
  };
  return <AppUpdateContext.Provider value={value}><AppUpdatesPanel blockers={{ ...idle_blockers, ...blockers }} /></AppUpdateContext.Provider>;
}

const section = (update: Partial<AppUpdate>, blockers: Partial<UpdateBlockers> = {}) => render_english(panel(update, blockers));

describe("the App updates section", () => {
  it("keeps the focus on \"Check for updates\" through its check, where the button only refuses another press", async () => {
    let checks = 0;
    const check = () => (checks += 1, Promise.resolve());
    const view = await section({ phase: "idle", check });
    const button = screen.getByRole("button", { name: "Check for updates" });
    button.focus();
    fireEvent.click(button);
    const noop = () => Promise.resolve();
    view.rerender(<AppUpdateContext.Provider value={{ update: { phase: "checking", info: found(), downloadedBytes: 0, desktop: true, check, download: noop,
      install: noop, restart: noop } }}><AppUpdatesPanel blockers={idle_blockers} /></AppUpdateContext.Provider>);
    expect([document.activeElement, button.getAttribute("aria-disabled"), button.matches(":disabled")]).toEqual([button, "true", false]);
    fireEvent.click(button);
    expect(checks).toBe(1);
  });

  // what is pressed from the keyboard, the records its operation goes through, whether the person moves on
  // meanwhile, and the button that holds the focus at the end
  const released = { info: { ...found("0.8.0"), releaseUrl: "https://example.test/releases/0.8.0" } };
  it.each<[string, Partial<AppUpdate>, Partial<AppUpdate>[], boolean, string]>([
    ["a finished download", { phase: "available" }, [{ phase: "downloading" }, { phase: "downloaded" }], false, "Install update"],
    ["a failed download", { phase: "available" }, [{ phase: "downloading" }, { phase: "available", error: { stage: "download", message: "offline" } }],
      false, "Retry download"],
    ["a finished install", { phase: "downloaded" }, [{ phase: "installing" }, { phase: "installed" }], false, "Restart and use update"],
    ["a failed install", { phase: "downloaded" }, [{ phase: "installing" }, { phase: "downloaded", error: { stage: "install", message: "denied" } }],
      false, "Retry install"],
    ["a download after the person moved on", { phase: "available" }, [{ phase: "downloading" }, { phase: "downloaded" }], true, "View GitHub Release"],
  ])("hands the focus on to the next step after %s", async (_name, start, steps, moved_on, landing) => {
    const stop = keep_focus(document);
    try {
      const view = await section({ ...released, ...start });
      const pressed = screen.getAllByRole("button")[1];
      pressed.focus();
      fireEvent.keyDown(pressed, { key: "Enter" });
      fireEvent.click(pressed);
      for (const step of steps) {
        view.rerender(panel({ ...released, ...step }));
        await tick(30_000);
        if (moved_on && step === steps[0]) {
          const release = screen.getByRole("button", { name: "View GitHub Release" });
          fireEvent.keyDown(document.activeElement ?? document.body, { key: "Tab" });
          release.focus();
        }
      }
      expect(document.activeElement?.textContent).toBe(landing);
    } finally {
      stop();
    }
  });

  it("disables installing while a member runs and says what to wait for", async () => {
    await section({ phase: "downloaded", info: found("0.8.0") }, { running_members: 1 });
    expect([
      screen.getByRole("button", { name: "Install update" }).hasAttribute("disabled"),
      document.querySelector(".app-updates-note")?.textContent,
      screen.getByRole("status").textContent,
    ]).toEqual([true, "Wait for 1 active instances to finish before installing or restarting.", "Update downloaded and signature verified"]);
  });

  it.each<[string, number, number | undefined, string]>([
    ["without a total", 512_000, undefined, "500.0 KiB downloaded · Total size unknown"],
    ["with a total", 1_572_864, 3_145_728, "1.5 MiB / 3.0 MiB · 50%"],
    ["with a small amount of a large total", 1024, 2_097_152, "1.0 KiB / 2.0 MiB · 0%"],
  ])("shows a download's progress %s", async (_name, downloadedBytes, totalBytes, text) => {
    await section({ phase: "downloading", info: found("0.8.0"), downloadedBytes, totalBytes });
    expect([document.querySelector(".app-updates-amount")?.textContent, document.querySelector("progress") !== null])
      .toEqual([text, totalBytes !== undefined]);
  });

  it("shows only the preview sentence in the browser preview", async () => {
    await section({ desktop: false });
    expect(document.querySelector(".app-updates")?.textContent)
      .toBe("App updatesThis browser is a UI preview. Check and install updates in the desktop app.");
  });
});
