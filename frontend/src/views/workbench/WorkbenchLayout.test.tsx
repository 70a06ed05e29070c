import { act, cleanup, fireEvent, screen } from "@testing-library/react";
import { render_english } from "../../test-support/render_english";
import { useState } from "react";
import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import { InspectorTabs } from "./InspectorTabs";
import { close_tab, initial_inspector_state, toggle_inspector, type InspectorState } from "./inspector_state";
import { INSPECTOR_TOGGLE_ATTRIBUTE, WorkbenchLayout } from "./WorkbenchLayout";

// The workbench renders many modules; a busy machine needs more than the default 5 s.
vi.setConfig({ testTimeout: 30_000 });

beforeEach(() => {
  // No layout in jsdom: every element is 700 px wide, so the workbench floats.
  vi.spyOn(Element.prototype, "getBoundingClientRect").mockReturnValue({ width: 700, right: 700 } as DOMRect);
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

function Workbench() {
  const [state, set_state] = useState<InspectorState>({ ...initial_inspector_state(1536), open: true });
  const tabs = state.tabs.map((id) => ({
    id,
    label: id === "trace" ? "Execution trace" : "Artifact preview",
    content: <input aria-label={`${id} field`} />,
  }));
  return (
    <WorkbenchLayout
      open={state.open}
      compact={state.compact}
      onOpenChange={(open) => set_state((current) => ({ ...current, open }))}
      inspector={
        <InspectorTabs
          tabs={tabs}
          value={state.selected}
          onValueChange={(selected) => set_state((current) => ({ ...current, selected }))}
          onClose={() => set_state((current) => ({ ...current, open: false }))}
          onCloseTab={(id) => set_state((current) => close_tab(current, id))}
        />
      }
    >
      <button {...{ [INSPECTOR_TOGGLE_ATTRIBUTE]: "" }} onClick={() => set_state(toggle_inspector)}>
        Open execution inspector
      </button>
    </WorkbenchLayout>
  );
}

describe("workbench layout and inspector tabs", () => {
  test("hidden tabs stay mounted and inert; Delete closes the focused tab and the last one closes the inspector", async () => {
    const { container } = await render_english(<Workbench />);
    const panels = () => [...container.querySelectorAll<HTMLElement>("[role=tabpanel]")];
    expect(panels().map((panel) => [panel.hidden, panel.hasAttribute("inert")])).toEqual([[false, false], [true, true]]);
    expect(screen.getByRole("tablist").getAttribute("aria-label")).toBe("Right tool panel");
    fireEvent.keyDown(screen.getByRole("tab", { name: "Execution trace" }), { key: "Delete" });
    expect(screen.getByRole("tab", { name: "Artifact preview" }).getAttribute("aria-selected")).toBe("true");
    // The close button is the pointer's: the keyboard closes a tab with Delete.
    fireEvent.click(screen.getByTitle("Close Artifact preview tab"));
    expect(container.querySelector("aside")?.hasAttribute("inert")).toBe(true);
  });

  test("Escape in the inspector closes it and focuses the toggle", async () => {
    const { container } = await render_english(<Workbench />);
    const field = screen.getByLabelText("trace field");
    act(() => field.focus());
    fireEvent.keyDown(field, { key: "Escape" });
    expect(container.querySelector("aside")?.hasAttribute("inert")).toBe(true);
    expect(document.activeElement?.textContent).toBe("Open execution inspector");
  });

  // At 1,100 px, after a click in the conversation: the focus is on a control
  // of the workbench, or on nothing in particular.
  test.each([
    ["a control of the workbench", true, false, () => screen.getByRole("button", { name: "Open execution inspector" })],
    ["nothing in particular", true, false, () => document.body],
    ["a control outside the workbench", false, false, () => screen.getByRole("button", { name: "Outside" })],
    ["nothing in particular while a menu is open", false, true, () => document.body],
  ])("Escape with the focus on %s closes the inspector: %s", async (_name, closes, menu, target) => {
    const { container } = await render_english(<><Workbench /><button>Outside</button>{menu && <div role="menu" />}</>);
    fireEvent.keyDown(target(), { key: "Escape" });
    expect(container.querySelector("aside")?.hasAttribute("inert")).toBe(closes);
  });

  // However late the page renders after the resize: a spring would leave the
  // panel on screen wherever animation frames are scarce.
  test("the inspector a narrowing window closes goes at once; closed otherwise, it springs shut", async () => {
    const layout = (open: boolean, compact: boolean) => (
      <WorkbenchLayout open={open} compact={compact} onOpenChange={() => undefined} inspector={<p />}>
        <p />
      </WorkbenchLayout>
    );
    const { container, rerender } = await render_english(layout(true, false));
    const width = () => container.querySelector("aside")?.style.width;
    expect(width()).toBe("336px");
    rerender(layout(false, false));
    expect(width()).toBe("336px");
    rerender(layout(true, false));
    rerender(layout(false, true));
    expect(width()).toBe("0px");
  });

  test("the floating handle's keys stay between 280 px and the width less 8 px", async () => {
    await render_english(<Workbench />);
    const handle = screen.getByRole("separator", { name: "Resize artifact and run panels" });
    fireEvent.keyDown(handle, { key: "End" });
    expect(handle.getAttribute("aria-valuenow")).toBe("692");
    fireEvent.keyDown(handle, { key: "ArrowLeft", shiftKey: true });
    expect(handle.getAttribute("aria-valuenow")).toBe("692");
    fireEvent.keyDown(handle, { key: "Home" });
    fireEvent.keyDown(handle, { key: "ArrowRight" });
    expect(handle.getAttribute("aria-valuenow")).toBe("280");
  });
});
