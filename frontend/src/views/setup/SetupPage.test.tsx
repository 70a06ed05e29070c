import { cleanup, fireEvent, screen, within } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { OnboardingRequest } from "../../discovery/onboarding";
import { discovered, model, report } from "../../test-support/discovery_reports";
import type { OnboardingOperations } from "../../store/onboarding_operations";
import { render_english } from "../../test-support/render_english";
import { add_style_sheets } from "../../test-support/style_sheets";
import SetupPage from "./SetupPage";

afterEach(cleanup);

const scan = report(
  discovered("codex", { models: [model("gpt-5.5", { selected: true })], warnings: ["models_unverified"] }),
  discovered("claude"),
  discovered("pi", { found: false }),
  discovered("deepseek-harness"),
);

async function show(stored = true, shown = scan) {
  const requests: Omit<OnboardingRequest, "show_error">[] = [];
  const onboarding: OnboardingOperations = {
    complete: ({ show_error: _shown, ...request }) => {
      requests.push(request);
      return Promise.resolve(stored);
    },
    busy: () => false,
    subscribe: () => () => undefined,
  };
  const on = { goals: vi.fn(), guide: vi.fn() };
  await render_english(
    <SetupPage firstRun discovery={{ report: shown, scanning: false, error: "", scan: () => Promise.resolve() }} onboarding={onboarding}
      busy={false} currentDefault="codex" onRescan={vi.fn()} onGoals={on.goals} onSetupGuide={on.guide} />,
  );
  return { requests, on };
}

const row = (id: string) => document.querySelector<HTMLElement>(`[data-runtime-id="${id}"]`)!;
const checkbox = (name: string) => screen.getByRole("checkbox", { name: `Import ${name}` });
const default_runtime = () => screen.getByRole<HTMLSelectElement>("combobox", { name: "Default runtime" });

describe("the setup page", () => {
  it("keeps the focus on \"Rescan\" while the scan it started runs, where the button only refuses another press", async () => {
    const rescan = vi.fn();
    const page = (scanning: boolean) => (
      <SetupPage firstRun discovery={{ report: scanning ? null : scan, scanning, error: "", scan: () => Promise.resolve() }}
        onboarding={{ complete: () => Promise.resolve(true), busy: () => false, subscribe: () => () => undefined }}
        busy={false} currentDefault="codex" onRescan={rescan} onGoals={vi.fn()} onSetupGuide={vi.fn()} />
    );
    const view = await render_english(page(false));
    const button = screen.getByRole("button", { name: "Rescan" });
    button.focus();
    fireEvent.click(button);
    view.rerender(page(true));
    const scanning = screen.getByRole("button", { name: "Scanning…" });
    expect([document.activeElement, scanning.getAttribute("aria-disabled"), scanning.matches(":disabled")]).toEqual([button, "true", false]);
    fireEvent.click(scanning);
    view.rerender(page(false));
    expect([rescan.mock.calls.length, document.activeElement]).toEqual([1, button]);
  });

  it("highlights the shown runtime's whole row, its checkbox's column included", async () => {
    const remove = await add_style_sheets(["views/ui/ui.css", "views/setup/setup.css"]);
    try {
      await show();
      const background = (element: Element) => getComputedStyle(element).background;
      const show_button = (id: string) => row(id).querySelector(".setup-runtime-show")!;
      expect(show_button("codex").getAttribute("aria-pressed")).toBe("true");
      expect([background(row("codex")) !== background(row("claude")), background(show_button("codex"))]).toEqual([true, background(show_button("claude"))]);
    } finally {
      remove();
    }
  });

  it("shows each runtime's state, with import checkboxes for found ones only", async () => {
    await show();
    expect(screen.getByText("Scan complete · Found 3 runtimes and 1 model settings")).toBeTruthy();
    expect(["codex", "claude", "pi", "deepseek-harness"].map((id) => within(row(id)).getByText(/Found|Not found|Launch options needed/).textContent))
      .toEqual(["Found", "Found", "Not found", "Launch options needed"]);
    expect(screen.queryAllByRole("checkbox").map((box) => [box.getAttribute("aria-label"), (box as HTMLInputElement).checked]))
      .toEqual([["Import Codex", true], ["Import Claude Code", true], ["Import DeepSeek Harness", false]]);
    expect(screen.getByText("Models came from configuration, cache, or a CLI list. Their availability has not been verified.")).toBeTruthy();
  });

  it("moves the default off an unchecked runtime and refuses an import of nothing", async () => {
    const { requests, on } = await show();
    expect(default_runtime().value).toBe("codex");
    fireEvent.click(checkbox("Codex"));
    expect(default_runtime().value).toBe("claude");
    fireEvent.click(checkbox("Claude Code"));
    expect(default_runtime().value).toBe("");
    fireEvent.click(screen.getByRole("button", { name: "Import selected (0) and continue" }));
    expect(await screen.findByText("Select at least one detected runtime or configure one manually.")).toBeTruthy();
    expect([requests, on.goals.mock.calls]).toEqual([[], []]);
  });

  it("says that a found runtime whose version check failed is imported disabled", async () => {
    const { requests } = await show(true, report(discovered("codex"), discovered("pi", { error: "Version probe timed out after 5 seconds" })));
    expect((checkbox("Pi") as HTMLInputElement).checked).toBe(false);
    expect(within(row("pi")).queryByText("Will be imported disabled")).toBeNull();
    fireEvent.click(checkbox("Pi"));
    expect(within(row("pi")).getByText("Will be imported disabled")).toBeTruthy();
    fireEvent.click(within(row("pi")).getByRole("button"));
    expect(screen.getByText("Imported this way, it stays disabled until its version check passes and you enable it in Settings.")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Import selected (2) and continue" }));
    await vi.waitFor(() => expect(requests.map((request) => request.selected)).toEqual([["codex", "pi"]]));
  });

  it.each([
    ["imports the selection and opens the goals page", "Import selected (2) and continue", null,
      { outcome: "imported", selected: ["codex", "claude"] }, "goals"],
    ["configures a runtime the scan did not find by hand", "Settings", "pi", { outcome: "manual", selected: [] }, "guide"],
    ["imports a found runtime before its settings", "Settings", "claude", { outcome: "imported", selected: ["claude"] }, "guide"],
    ["defers a first run", "Set up later", null, { outcome: "deferred", selected: [] }, "goals"],
  ] as const)("%s", async (_name, button, runtime, request, opened) => {
    const { requests, on } = await show();
    if (runtime !== null) fireEvent.click(within(row(runtime)).getByRole("button"));
    fireEvent.click(screen.getByRole("button", { name: button }));
    await vi.waitFor(() => expect(on[opened]).toHaveBeenCalled());
    expect(requests).toEqual([{ ...request, report: scan, requested_default: "codex" }]);
    if (opened === "guide") expect(on.guide).toHaveBeenCalledWith({ runtimeId: runtime, section: "runtime" });
  });
});
