import { act, cleanup, fireEvent, screen, within } from "@testing-library/react";
import { afterEach, describe, expect, test, vi } from "vitest";
import { create_agent_profile, member_from_profile, update_agent_profile } from "../../agents";
import type { TaskMember, TaskRecord, WorkspaceSnapshot } from "../../state";
import { run_with, snapshot, task } from "../../test-support/snapshots";
import { MemberEditor } from "./MemberEditor";
import { fake_task_ports, render_with_ports } from "../../test-support/task_ports";

vi.setConfig({ testTimeout: 30_000 });
afterEach(cleanup);

const base = snapshot([]);
const v1 = create_agent_profile(base.settings, { name: "Reviewer", role: "Review", instructions: "v1" }, "en");
const v2 = update_agent_profile(v1, { instructions: "v2" }, base.settings, "en");
const temporary: TaskMember = { id: "temp", name: "Codex", role: "Execution", runtimeId: "codex", modelId: "" };
const linked: TaskMember = { ...member_from_profile(v1), id: "linked" };
const button = (name: string) => screen.getByRole<HTMLButtonElement>("button", { name });

async function editor(record: TaskRecord, extra: Partial<WorkspaceSnapshot> = {}) {
  const ports = fake_task_ports(snapshot([record], { agents: [v2], ...extra }));
  await render_with_ports(<MemberEditor task={record} settings={ports.state.settings} profiles={ports.state.agents} />, ports);
  return ports;
}

describe("a member's profile actions", () => {
  test.each([
    ["idle", [], "Applied v2, preserving task overrides."],
    ["with a member running", [run_with("r", ["running"])], "Applied v2, preserving task overrides; effective next run."],
  ])("applies the newer version %s", async (_name, runs, notice) => {
    const ports = await editor(task("t", { members: [linked], runs }));
    fireEvent.click(button("Reviewer · v1"));
    expect(ports.agents_opened).toEqual([v1.id]);
    await act(async () => fireEvent.click(button("Apply v2")));
    expect(ports.state.tasks[0].members[0]).toMatchObject({ instructions: "v2", agentProfileVersion: 2 });
    expect(ports.notices).toEqual([notice]);
  });

  test("saves a temporary member as an Agent it is then linked to", async () => {
    const ports = await editor(task("t", { members: [temporary] }));
    expect(screen.getByText("Temporary member")).toBeDefined();
    fireEvent.click(button("Save as Agent"));
    const dialog = screen.getByRole("dialog", { name: "Save member as Agent" });
    expect(within(dialog).getByLabelText<HTMLInputElement>("Name").value).toBe("Codex");
    await act(async () => fireEvent.submit(dialog.querySelector("form")!));
    const saved = ports.state.agents[1];
    expect(ports.state.tasks[0].members[0]).toMatchObject({ agentProfileId: saved.id, agentProfileVersion: 1 });
    expect(ports.notices).toEqual(["Saved as an Agent profile."]);
  });

  test.each<[string, TaskRecord, Partial<WorkspaceSnapshot>, string | null]>([
    ["while a member runs", task("t", { members: [temporary], runs: [run_with("r", ["running"])] }), {},
      "Wait for the current run to end before adding a member."],
    ["at the parallel limit", task("t", { members: [temporary, { ...temporary, id: "b" }] }),
      { settings: { ...base.settings, maxParallel: 2 } }, "Member count has reached the parallel limit."],
    ["without an enabled profile", task("t", { members: [temporary] }), { agents: [{ ...v2, enabled: false }] }, "No Agent profile is enabled"],
    ["otherwise", task("t", { members: [temporary] }), {}, null],
  ])("Add existing Agent %s", async (_name, record, extra, block) => {
    const ports = await editor(record, extra);
    const add = button("Add existing Agent");
    expect([add.disabled, add.getAttribute("title")]).toEqual([block !== null, block]);
    if (block !== null) return;
    fireEvent.click(add);
    await act(async () => fireEvent.submit(screen.getByRole("dialog", { name: "Add existing Agent" }).querySelector("form")!));
    expect(ports.state.tasks[0].mode).toBe("team");
    expect(ports.state.tasks[0].members[1]).toMatchObject({ agentProfileId: v2.id, agentProfileVersion: 2, role: "Review" });
    expect(ports.notices).toEqual(["Task member added from profile."]);
  });

  test("refuses a profile disabled meanwhile", async () => {
    const record = task("t", { members: [temporary] });
    const ports = await editor(record);
    fireEvent.click(button("Add existing Agent"));
    ports.state = { ...ports.state, agents: [{ ...v2, enabled: false }] };
    await act(async () => fireEvent.submit(screen.getByRole("dialog", { name: "Add existing Agent" }).querySelector("form")!));
    expect(screen.getByRole("alert").textContent).toContain("This Agent is disabled. Enable it before assigning.");
  });
});
