import { act, cleanup, fireEvent, screen, within } from "@testing-library/react";
import { useCallback, useRef, useState } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { Page } from "../../navigation";
import type { Transform, WorkspaceSnapshot } from "../../state";
import { runtime, snapshot } from "../../test-support/snapshots";
import { render_english } from "../../test-support/render_english";
import type { LeaveGuard } from "../navigation/use_navigation";
import { DiscoveryEntryContext } from "../setup/discovery_entry";
import { keep_focus } from "../ui";
import SettingsPage from "./SettingsPage";

afterEach(cleanup);

const first = snapshot([], { settings: { ...snapshot([]).settings, runtimes: [runtime("codex", { name: "Codex" })], defaultRuntime: "codex" } });

// The page over a store whose saves succeed, and a navigation that asks the guard.
function Harness({ on, start = first }: { on: { page: (page: Page) => void; detect: () => void; save: () => Promise<void> }; start?: WorkspaceSnapshot }) {
  const [shown, set_shown] = useState(start);
  const guard = useRef<LeaveGuard | null>(null);
  const set_guard = useCallback((next: LeaveGuard | null) => void (guard.current = next), []);
  const update = useCallback((transform: Transform) => {
    set_shown((current: WorkspaceSnapshot) => transform(current));
    return on.save();
  }, [on]);
  const open_page = (page: Page) => {
    if (guard.current?.(page, () => on.page(page)) !== true) on.page(page);
  };
  const entry = { discovery: { report: null, scanning: false, error: "", scan: () => Promise.resolve() }, open_discovery: on.detect };
  return (
    <DiscoveryEntryContext.Provider value={entry}>
      <SettingsPage snapshot={shown} update={update} category={null} runtimeId={null} guide={null} onOpenPage={open_page}
        setLeaveGuard={set_guard} onExportTask={vi.fn()} />
      <output data-testid="parallel">{String(shown.settings.maxParallel)}</output>
      <output data-testid="argument-lengths">{shown.settings.runtimes.map((each) => each.args.map((arg) => arg.length).join(",")).join(";")}</output>
    </DiscoveryEntryContext.Provider>
  );
}

async function show(start?: WorkspaceSnapshot) {
  const on = { page: vi.fn(), detect: vi.fn(), save: vi.fn(() => Promise.resolve()) };
  await render_english(<Harness on={on} start={start} />);
  await screen.findByRole("heading", { level: 1, name: "Settings" });
  return on;
}

const category = (name: string) => fireEvent.click(screen.getByRole("button", { name }));
const status = () => document.querySelector(".settings-status")?.textContent;
const parallel = () => screen.getByRole<HTMLInputElement>("spinbutton", { name: "Maximum parallel members" });

// The first render loads the page's modules, slow on a busy machine.
describe("the settings page", { timeout: 30_000 }, () => {
  it("refuses a bad argument text naming the runtime, and moves there from another category", async () => {
    await show();
    fireEvent.change(screen.getByRole("textbox", { name: "Startup arguments JSON" }), { target: { value: "[\"--verbose\"" } });
    expect(screen.getByText("Arguments must be a valid JSON array. Check quotes and commas.")).toBeTruthy();
    category("Execution defaults");
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Save settings" })));
    expect(status()).toBe("Codex: Arguments must be a valid JSON array. Check quotes and commas.");
    expect(document.querySelector(".settings-page")?.getAttribute("data-category")).toBe("runtimes");
  });

  it("shows the start of a runtime argument of megabytes until asked for all of it, and saves it whole", async () => {
    const huge = "x".repeat(3_000_000);
    await show(snapshot([], { settings: { ...first.settings, runtimes: [runtime("codex", { name: "Codex", args: ["--note", huge] })] } }));
    const field = () => screen.getByRole<HTMLTextAreaElement>("textbox", { name: "Startup arguments JSON" });
    expect(field().value.length).toBeLessThan(2_100);
    expect(field().readOnly).toBe(true);
    const told = screen.getByText(/^This value has [\d,]+ characters; only its start is shown here, and it is saved as it is\.$/).textContent;
    category("Execution defaults");
    fireEvent.change(parallel(), { target: { value: "2" } });
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Save settings" })));
    expect(screen.getByTestId("argument-lengths").textContent).toBe("6,3000000");
    category("Runtimes");
    fireEvent.click(screen.getByRole("button", { name: "Edit the whole value" }));
    expect(JSON.parse(field().value)).toEqual(["--note", huge]);
    expect(told).toContain(field().value.length.toLocaleString("en-US"));
    expect(field().readOnly).toBe(false);
  });

  it("keeps the focus on \"Check executable\" through its check, where the button only refuses another press", async () => {
    const stop = keep_focus(document);
    try {
      await show();
      const button = screen.getByRole("button", { name: "Check executable" });
      button.focus();
      fireEvent.keyDown(button, { key: "Enter" });
      fireEvent.click(button);
      const checking = screen.getByRole("button", { name: "Checking…" });
      await screen.findByText(/Detect local runtimes in the desktop app\./);
      expect([document.activeElement?.textContent, checking.getAttribute("aria-disabled")]).toEqual(["Check executable", "false"]);
    } finally {
      stop();
    }
  });

  it("saves a valid count, and refuses 9 at the execution defaults", async () => {
    const on = await show();
    category("Execution defaults");
    fireEvent.change(parallel(), { target: { value: "9" } });
    category("Runtimes");
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Save settings" })));
    expect(status()).toBe("The maximum parallel members must be an integer from 1 to 8.");
    fireEvent.change(parallel(), { target: { value: "2" } });
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Save settings" })));
    expect(status()).toBe("Settings saved. Runtime changes apply to the next run and defaults to new members.");
    expect(screen.getByTestId("parallel").textContent).toBe("2");
    expect(on.save).toHaveBeenCalledTimes(1);
  });

  it("says one thing of its saved state: the badge, the footer and the save button agree, before and after a save", async () => {
    await show();
    const save = () => screen.getByRole<HTMLButtonElement>("button", { name: "Save settings" });
    const told = () => [document.querySelector(".settings-unsaved")?.textContent ?? null, status(), save().disabled];
    expect(told()).toEqual([null, "All changes saved", true]);
    category("Execution defaults");
    fireEvent.change(parallel(), { target: { value: "2" } });
    expect(told()).toEqual(["Unsaved changes", "Unsaved changes", false]);
    await act(async () => fireEvent.click(save()));
    expect(told()).toEqual([null, "Settings saved. Runtime changes apply to the next run and defaults to new members.", true]);
    fireEvent.change(parallel(), { target: { value: "3" } });
    expect(told()).toEqual(["Unsaved changes", "Unsaved changes", false]);
    fireEvent.click(screen.getByRole("button", { name: "Restore" }));
    expect(told()).toEqual([null, "Restored the last saved settings.", true]);
  });

  it("tells a generic runtime's {prompt} rule while it is added and edited, and warns before it is saved enabled without it", async () => {
    const on = await show();
    const rule = "Generic runtime arguments must contain {prompt}, which is replaced by the message, for example [\"--print\", \"{prompt}\"].";
    const missing = "No argument contains {prompt} yet: this runtime cannot start an agent.";
    fireEvent.click(screen.getByRole("button", { name: "Add runtime" }));
    const adding = screen.getByRole("dialog", { name: "Add runtime" });
    expect(within(adding).getByRole("combobox", { name: "Adapter" }).getAttribute("aria-describedby")).toBeTruthy();
    expect(within(adding).getByText("A generic runtime needs startup arguments containing {prompt}; set them under Advanced after adding it.")).toBeTruthy();
    fireEvent.change(within(adding).getByRole("textbox", { name: "Display name" }), { target: { value: "Harness" } });
    fireEvent.change(within(adding).getByRole("textbox", { name: "Executable" }), { target: { value: "harness" } });
    fireEvent.click(within(adding).getByRole("button", { name: "Add" }));
    const args = screen.getByRole("textbox", { name: "Startup arguments JSON" });
    expect([screen.getByText(rule).id, screen.getByText(missing).textContent]).toEqual([args.getAttribute("aria-describedby")?.split(" ")[0], missing]);
    fireEvent.click(screen.getByRole("switch", { name: "Enable runtime" }));

    const save = () => fireEvent.click(screen.getByRole("button", { name: "Save settings" }));
    category("Execution defaults");
    save();
    const warning = screen.getByRole("dialog", { name: "Save a runtime that cannot start?" });
    expect(warning.textContent).toContain("Harness is enabled, but none of its startup arguments contains {prompt}");
    fireEvent.click(within(warning).getByRole("button", { name: "Keep editing" }));
    expect([on.save.mock.calls.length, document.querySelector(".settings-page")?.getAttribute("data-category")]).toEqual([0, "runtimes"]);
    save();
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Save anyway" })));
    expect([on.save.mock.calls.length, status()]).toEqual([1, "Settings saved. Runtime changes apply to the next run and defaults to new members."]);

    // Once saved that way it is not asked about again; {prompt} in an argument clears the warning.
    fireEvent.change(screen.getByRole("textbox", { name: "Startup arguments JSON" }), { target: { value: "[\"--print\", \"{prompt}\"]" } });
    expect(screen.queryByText(missing)).toBeNull();
    await act(async () => save());
    expect([screen.queryByRole("dialog"), on.save.mock.calls.length]).toEqual([null, 2]);
  });

  // the way out, then the question's button and where it leads
  it.each<[string, string, string]>([
    ["Back to workbench", "Discard and return", "workbench"],
    ["Detect local runtimes", "Discard and detect", "detect"],
  ])("asks before %s leaves unsaved edits behind", async (way, button, where) => {
    const on = await show();
    category("Execution defaults");
    fireEvent.change(parallel(), { target: { value: "4" } });
    fireEvent.click(screen.getByRole("button", { name: way }));
    expect(screen.getByRole("alertdialog", { name: "Discard unsaved changes?" })).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Keep editing" }));
    expect(on.page).not.toHaveBeenCalled();
    expect(parallel().value).toBe("4");
    fireEvent.click(screen.getByRole("button", { name: way }));
    fireEvent.click(screen.getByRole("button", { name: button }));
    if (where === "detect") expect(on.detect).toHaveBeenCalledTimes(1);
    else expect(on.page).toHaveBeenCalledWith("workbench");
  });
});
