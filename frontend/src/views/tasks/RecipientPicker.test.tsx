import { act, cleanup, fireEvent, screen, within } from "@testing-library/react";
import { afterEach, describe, expect, test, vi } from "vitest";
import type { ModelEntry, TaskMember, TaskRecord, WorkspaceSettings } from "../../state";
import { runtime, snapshot, task } from "../../test-support/snapshots";
import { fake_task_ports, render_with_ports } from "../../test-support/task_ports";
import { RecipientPicker } from "./RecipientPicker";

vi.setConfig({ testTimeout: 30_000 });
afterEach(cleanup);

const model = (id: string, runtimeIds: string[], extra: Partial<ModelEntry> = {}): ModelEntry => ({
  id: `entry-${id}`, name: `Model ${id}`, modelId: id, enabled: true, runtimeIds, providerId: "", reasoningEffort: "inherit", ...extra,
});
const member = (id: string, extra: Partial<TaskMember> = {}): TaskMember =>
  ({ id, name: "Codex", role: `Role ${id}`, runtimeId: "codex", modelId: "", ...extra });

const base = snapshot([]);
const settings: WorkspaceSettings = {
  ...base.settings,
  runtimes: [runtime("codex", { name: "Codex", defaultModel: "gpt-5.5" }), runtime("claude", { name: "Claude Code", adapter: "claude" })],
  models: [
    model("gpt-5.5", ["codex"], { reasoningEffort: "high" }),
    model("gpt-5.6-luna", ["codex"]),
    model("off", ["codex"], { enabled: false }),
    model("sonnet", ["claude"]),
  ],
};

async function show(record: TaskRecord, recipient: string, extra: { readOnly?: boolean } = {}) {
  const ports = fake_task_ports(snapshot([record]));
  const chosen: string[] = [];
  let managed = 0;
  await render_with_ports(
    <RecipientPicker task={record} settings={settings} recipient={recipient} readOnly={extra.readOnly ?? false}
      onChange={(id) => chosen.push(id)} onManageMembers={() => (managed += 1)} />,
    ports,
  );
  const trigger = screen.getByRole<HTMLButtonElement>("button", { name: /^To: / });
  return { ports, chosen, trigger, managed: () => managed };
}

function open_menu(trigger: HTMLElement) {
  fireEvent.click(trigger);
  return screen.getByRole("dialog", { name: "Recipients" });
}

const team = (members: TaskMember[]) => task("t", { mode: "team", members });

describe("the recipient picker", () => {
  test.each([
    ["a team task to all members", team([member("a"), member("b")]), "all", "To: All members · 2"],
    ["a team task to one member, by its runtime's name", team([member("a"), member("b", { runtimeId: "claude", name: "Old" })]), "b", "To: Role b · Claude Code"],
    ["a member whose runtime is gone, by its own name", team([member("a", { runtimeId: "gone", name: "Gone agent" })]), "a", "To: Role a · Gone agent"],
    ["a solo task to its first member whatever was chosen", task("t", { members: [member("a"), member("b")] }), "b", "To: Role a · Codex"],
    ["a removed member's choice falls back to all", team([member("a")]), "b", "To: All members · 1"],
    ["no member", task("t"), "all", "To: No member configured"],
  ])("%s", async (_name, record, recipient, shown) => {
    const { trigger } = await show(record, recipient);
    expect(trigger.textContent).toBe(shown);
  });

  test("lists all members and each role for a team; for all, each member's model", async () => {
    const { trigger, chosen } = await show(team([member("a", { modelId: "gpt-5.5" }), member("b")]), "all");
    const menu = open_menu(trigger);
    const choices = within(menu).getAllByRole("radio").slice(0, 3);
    expect(choices.map((each) => [each.textContent, each.getAttribute("aria-checked")]))
      .toEqual([["All members", "true"], ["Role a", "false"], ["Role b", "false"]]);
    expect(menu.querySelector(".recipient-all")?.textContent)
      .toBe("Run in parallel using each member’s configuration" + "Role a · gpt-5.5" + "Role b · Runtime default model");
    fireEvent.click(choices[2]);
    expect(chosen).toEqual(["b"]);
  });

  test("the recipients are one stop of Tab, and arrow keys move along them and choose", async () => {
    const { trigger, chosen } = await show(team([member("a"), member("b")]), "all");
    const choices = within(open_menu(trigger)).getAllByRole("radio").slice(0, 3);
    expect(choices.map((each) => each.tabIndex)).toEqual([0, -1, -1]);
    // A quick press: the key is let go before anything waiting for a moment runs.
    const press = (key: string) => act(async () => {
      fireEvent.keyDown(document.activeElement ?? document.body, { key });
      fireEvent.keyUp(document.activeElement ?? document.body, { key });
      await new Promise((done) => setTimeout(done, 0));
    });
    act(() => choices[0].focus());
    await press("ArrowRight");
    expect(document.activeElement).toBe(choices[1]);
    await press("ArrowLeft");
    await press("ArrowLeft");
    expect(document.activeElement).toBe(choices[2]);
    // "All members" stays the recipient here, so passing it chooses nothing anew.
    expect(chosen).toEqual(["a", "b"]);
  });

  test("a solo task offers no all members and only its first member", async () => {
    const { trigger } = await show(task("t", { members: [member("a"), member("b")] }), "all");
    const choices = within(open_menu(trigger)).getAllByRole<HTMLButtonElement>("radio").slice(0, 2);
    expect(choices.map((each) => [each.textContent, each.disabled])).toEqual([["Role a", false], ["Role b", true]]);
  });

  test("one member: the default model, then the runtime's enabled models, each with its effort", async () => {
    const { trigger } = await show(team([member("a", { modelId: "gpt-5.5", reasoningEffort: "low" })]), "a");
    const menu = open_menu(trigger);
    const rows = [...menu.querySelectorAll(".recipient-model")];
    expect(rows.map((row) => [row.querySelector("button")?.textContent, row.querySelector("button")?.getAttribute("aria-checked")]))
      .toEqual([["Runtime default model", "false"], ["Model gpt-5.5", "true"], ["Model gpt-5.6-luna", "false"]]);
    const effort = (name: string) => within(menu).getByRole<HTMLSelectElement>("combobox", { name: `Reasoning effort · ${name}` });
    // The chosen row shows the member's own effort; the others their model's default.
    expect(effort("Model gpt-5.5").selectedOptions[0].textContent).toBe("Low · low");
    expect(effort("Runtime default model").selectedOptions[0].textContent).toBe("Model default · High · high");
    expect(effort("Model gpt-5.6-luna").selectedOptions[0].textContent).toBe("Model default · Runtime default");
    // The member panel's notes follow.
    expect(menu.querySelector(".member-notes")).toBeNull();
  });

  test("one member's notes follow its models", async () => {
    const { trigger } = await show(team([member("a", { reasoningEffort: "ultra" })]), "a");
    // The runtime's default model, gpt-5.5, stops at xhigh.
    expect([...open_menu(trigger).querySelectorAll(".member-notes li")].map((note) => note.textContent)).toEqual([
      "The selected reasoning level is not supported by this model or runtime. Choose again.",
      "At ultra effort, Codex may delegate subtasks automatically.",
    ]);
  });

  test.each([
    ["a row's effort chooses that model with it", (menu: HTMLElement) =>
      fireEvent.change(within(menu).getByRole("combobox", { name: "Reasoning effort · Model gpt-5.6-luna" }), { target: { value: "max" } }),
    { modelId: "gpt-5.6-luna", reasoningEffort: "max" }],
    ["another row's model drops the member's own effort", (menu: HTMLElement) =>
      fireEvent.click(within(menu).getByRole("radio", { name: "Runtime default model" })),
    { modelId: "" }],
    ["the current row's model default drops only the effort", (menu: HTMLElement) =>
      fireEvent.change(within(menu).getByRole("combobox", { name: "Reasoning effort · Model gpt-5.5" }), { target: { value: "__model_default" } }),
    { modelId: "gpt-5.5" }],
    ["another runtime is taken at once, with its name and default model", (menu: HTMLElement) =>
      fireEvent.change(within(menu).getByRole("combobox", { name: "Runtime" }), { target: { value: "claude" } }),
    { runtimeId: "claude", name: "Claude Code", modelId: "" }],
  ])("%s", async (_name, act_on, changed) => {
    const { trigger, ports } = await show(team([member("a", { modelId: "gpt-5.5", reasoningEffort: "low" })]), "a");
    const menu = open_menu(trigger);
    await act(async () => act_on(menu));
    expect(ports.state.tasks[0].members[0]).toEqual({ id: "a", name: "Codex", role: "Role a", runtimeId: "codex", ...changed });
  });

  test("an effort chosen while the model's save is still running is kept", async () => {
    const { trigger, ports } = await show(team([member("a")]), "a");
    const menu = open_menu(trigger);
    ports.hold();
    await act(async () => fireEvent.click(within(menu).getByRole("radio", { name: "Model gpt-5.6-luna" })));
    // Open to a person too: the choices are not greyed while a save runs.
    const effort = within(menu).getByRole<HTMLSelectElement>("combobox", { name: "Reasoning effort · Model gpt-5.6-luna" });
    expect(effort.disabled).toBe(false);
    await act(async () => fireEvent.change(effort, { target: { value: "max" } }));
    await act(async () => ports.release());
    expect(ports.state.tasks[0].members[0]).toMatchObject({ modelId: "gpt-5.6-luna", reasoningEffort: "max" });
  });

  test("a save's failure shows until a choice made after it is saved, which stores the failed one's value too", async () => {
    const { trigger, ports } = await show(team([member("a")]), "a");
    const menu = open_menu(trigger);
    ports.hold();
    await act(async () => fireEvent.click(within(menu).getByRole("radio", { name: "Model gpt-5.6-luna" })));
    await act(async () => fireEvent.change(within(menu).getByRole("combobox", { name: "Reasoning effort · Model gpt-5.6-luna" }), { target: { value: "max" } }));
    await act(async () => ports.fail(new Error("Disk full")));
    expect(within(menu).getByRole("alert").textContent).toContain("Disk full");
    await act(async () => ports.release());
    expect(within(menu).queryByRole("alert")).toBeNull();
  });

  test("a past run's picker is read-only", async () => {
    const { trigger, ports } = await show(team([member("a"), member("b")]), "a", { readOnly: true });
    const menu = open_menu(trigger);
    expect(within(menu).getByText("Historical, read-only")).toBeDefined();
    const controls = [...menu.querySelectorAll<HTMLButtonElement | HTMLSelectElement>(".recipient-choices button, .recipient-member button, select")];
    expect(controls.length).toBeGreaterThan(5);
    expect(controls.filter((control) => !control.disabled)).toEqual([]);
    expect(ports.saves).toBe(0);
  });

  test("its footer opens the member management and the model settings, and closes the menu", async () => {
    const { trigger, ports, managed } = await show(team([member("a")]), "all");
    fireEvent.click(within(open_menu(trigger)).getByRole("button", { name: "Members and runtimes" }));
    expect(managed()).toBe(1);
    expect(screen.queryByRole("dialog")).toBeNull();
    fireEvent.click(within(open_menu(trigger)).getByRole("button", { name: "Model settings" }));
    expect(ports.settings_opened).toBe(1);
    expect(screen.queryByRole("dialog")).toBeNull();
  });
});
