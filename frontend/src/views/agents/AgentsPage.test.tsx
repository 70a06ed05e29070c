import { act, cleanup, fireEvent, screen, within } from "@testing-library/react";
import { useState } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { create_agent_profile } from "../../agents";
import { deep_freeze, type Transform, type WorkspaceSnapshot } from "../../state";
import { snapshot } from "../../test-support/snapshots";
import { render_english } from "../../test-support/render_english";
import { AgentsPage } from "./AgentsPage";

vi.setConfig({ testTimeout: 30_000 });
afterEach(cleanup);

const base = snapshot([]);
const reviewer = create_agent_profile(base.settings, { name: "Reviewer", role: "Review" }, "en");
const builder = create_agent_profile(base.settings, { name: "Builder", role: "Build" }, "en");
// A profile whose runtime was removed from the settings since.
const orphan = { ...create_agent_profile(base.settings, { name: "Orphan" }, "en"), runtimeId: "removed" };

function Harness({ first, fail = () => false }: { first: WorkspaceSnapshot; fail?: () => boolean }) {
  const [state, set_state] = useState(first);
  const update = (transform: Transform) => {
    if (fail()) return Promise.reject(new Error("Save failed: disk full"));
    try {
      set_state(deep_freeze(transform(state)));
    } catch (error) {
      return Promise.reject(error);
    }
    return Promise.resolve();
  };
  return (
    <>
      <AgentsPage snapshot={state} update={update} onCreateTask={vi.fn()} onOpenTask={vi.fn()} onOpenRun={vi.fn()} />
      <output data-testid="agents">{state.agents.map((each) => `${each.name} v${each.version}`).join(", ")}</output>
    </>
  );
}

const footer = () => document.querySelector(".agent-footer-status")?.textContent;
const item = (name: string) => screen.getAllByRole("button").find((button) => button.classList.contains("agent-item")
  && button.querySelector(".agent-item-name")?.textContent?.startsWith(name))!;
const field = (name: string) => screen.getByLabelText<HTMLInputElement>(name);
const stored = () => screen.getByTestId("agents").textContent;

describe("the agents page", () => {
  it("keeps a draft per profile, marks it in the list, and saves it as a new version", async () => {
    await render_english(<Harness first={{ ...base, agents: [reviewer, builder] }} />);
    expect(footer()).toBe("Saved v1 · Past runs retain snapshots");
    fireEvent.change(field("Role instructions"), { target: { value: "Check the tests" } });
    expect(footer()).toBe("Unsaved changes · Past runs retain snapshots");
    fireEvent.click(item("Builder"));
    expect(field("Role instructions").value).toBe("");
    expect(item("Reviewer").querySelector(".agent-item-name")?.textContent).toBe("Reviewer *");
    fireEvent.click(item("Reviewer"));
    expect(field("Role instructions").value).toBe("Check the tests");
    fireEvent.change(field("Name"), { target: { value: " " } });
    expect(footer()).toBe("Enter an Agent name. · Past runs retain snapshots");
    expect(screen.getByRole<HTMLButtonElement>("button", { name: "Save new version" }).disabled).toBe(true);
    fireEvent.change(field("Name"), { target: { value: "Reviewer" } });
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Save new version" })));
    expect(footer()).toBe("Profile saved. Existing tasks and runs keep their settings. · Past runs retain snapshots");
    expect(stored()).toBe("Reviewer v2, Builder v1");
    expect(item("Reviewer").querySelector(".agent-item-name")?.textContent).toBe("Reviewer");
    fireEvent.change(field("Role"), { target: { value: "Lead" } });
    fireEvent.click(screen.getByRole("button", { name: "Revert" }));
    expect([field("Role").value, footer()]).toEqual(["Review", "Restored to the saved version. · Past runs retain snapshots"]);
  });

  it("shows a failed save in the footer before anything else, and keeps the draft", async () => {
    let failing = true;
    await render_english(<Harness first={{ ...base, agents: [reviewer] }} fail={() => failing} />);
    fireEvent.change(field("Role"), { target: { value: "Lead" } });
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Save new version" })));
    expect(footer()).toBe("Save failed: disk full · Past runs retain snapshots");
    expect(field("Role").value).toBe("Lead");
    failing = false;
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Save new version" })));
    expect(stored()).toBe("Reviewer v2");
  });

  it("shows and duplicates a profile whose runtime was removed, but does not save it", async () => {
    await render_english(<Harness first={{ ...base, agents: [orphan] }} />);
    expect(screen.getByText("Runtime is not registered. Open Settings.")).toBeDefined();
    expect(screen.getByText("Not registered")).toBeDefined();
    fireEvent.change(field("Role"), { target: { value: "Lead" } });
    expect(footer()).toBe("Select a registered runtime. · Past runs retain snapshots");
    expect(screen.getByRole<HTMLButtonElement>("button", { name: "Save new version" }).disabled).toBe(true);
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Duplicate" })));
    expect(stored()).toBe("Orphan v1, Orphan copy v1");
    expect(footer()).toBe("Duplicated as an independent profile. · Past runs retain snapshots");
  });

  it("filters the list and offers to clear the filters", async () => {
    await render_english(<Harness first={{ ...base, agents: [reviewer, { ...builder, enabled: false }] }} />);
    fireEvent.change(screen.getByRole("searchbox", { name: "Search Agents" }), { target: { value: "BUILD" } });
    expect(screen.getByText("1 / 2 profiles")).toBeDefined();
    fireEvent.change(screen.getByRole("combobox", { name: "Status" }), { target: { value: "enabled" } });
    expect(screen.getByText("No matching Agents.")).toBeDefined();
    fireEvent.click(screen.getByRole("button", { name: "Clear search and filters" }));
    expect(screen.getByText("2 / 2 profiles")).toBeDefined();
  });

  it("creates the first Agent and selects it; disables it with its note", async () => {
    await render_english(<Harness first={base} />);
    fireEvent.click(screen.getByRole("button", { name: "Create your first Agent" }));
    const dialog = screen.getByRole("dialog", { name: "New Agent" });
    const create = within(dialog).getByRole<HTMLButtonElement>("button", { name: "Create Agent" });
    expect(create.disabled).toBe(true);
    fireEvent.change(within(dialog).getByLabelText("Name"), { target: { value: "Planner" } });
    await act(async () => fireEvent.click(create));
    expect(stored()).toBe("Planner v1");
    expect(footer()).toBe("Agent created. · Past runs retain snapshots");
    expect(screen.getByRole("heading", { level: 2 }).textContent).toBe("Planner v1");
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Disable" })));
    expect(screen.getByText(/This profile is disabled, so it cannot be assigned/)).toBeDefined();
    expect(screen.getByRole<HTMLButtonElement>("button", { name: "Create task" }).disabled).toBe(true);
    expect(footer()).toBe("Disabled. Existing tasks and runs remain. · Past runs retain snapshots");
  });

  // "Set up later" leaves the default runtime "" and every runtime disabled.
  const later = base.settings.runtimes.map((runtime) => ({ ...runtime, enabled: false }));
  const claude_on = later.map((runtime) => (runtime.id === "claude" ? { ...runtime, enabled: true } : runtime));
  // the settings, then the runtime shown as chosen, the label of the first option, the field's error and the stored runtime
  it.each<[string, Partial<WorkspaceSnapshot["settings"]>, [string, string, string | null, string | null]]>([
    ["a default runtime", { defaultRuntime: "claude" }, ["claude", "Codex", null, "claude"]],
    ["runtimes set up later", { defaultRuntime: "", runtimes: later }, ["codex", "Codex · Disabled", null, "codex"]],
    ["one runtime enabled since", { defaultRuntime: "", runtimes: claude_on }, ["claude", "Codex · Disabled", null, "claude"]],
    ["no runtime at all", { defaultRuntime: "", runtimes: [] }, ["", "", "Select a registered runtime.", null]],
  ])("the New Agent dialog with %s", async (_name, settings, [chosen, first_option, error, stored_runtime]) => {
    let state = base;
    function Stored() {
      const [shown, set_shown] = useState({ ...base, settings: { ...base.settings, ...settings } });
      state = shown;
      const update = (transform: Transform) => {
        set_shown(transform);
        return Promise.resolve();
      };
      return <AgentsPage snapshot={shown} update={update} onCreateTask={vi.fn()} onOpenTask={vi.fn()} onOpenRun={vi.fn()} />;
    }
    await render_english(<Stored />);
    fireEvent.click(screen.getByRole("button", { name: "Create your first Agent" }));
    const dialog = screen.getByRole("dialog", { name: "New Agent" });
    const runtime = within(dialog).getByRole<HTMLSelectElement>("combobox", { name: "Default runtime" });
    fireEvent.change(within(dialog).getByLabelText("Name"), { target: { value: "Planner" } });
    const create = within(dialog).getByRole<HTMLButtonElement>("button", { name: "Create Agent" });
    expect([runtime.value, runtime.options[0]?.textContent ?? "", dialog.querySelector(".ui-field-error")?.textContent ?? null, create.disabled])
      .toEqual([chosen, first_option, error, stored_runtime === null]);
    await act(async () => fireEvent.click(create));
    expect(state.agents[0]?.runtimeId ?? null).toBe(stored_runtime);
  });
});
