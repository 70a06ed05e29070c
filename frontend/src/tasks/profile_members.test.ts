// @vitest-environment node
import { describe, expect, it } from "vitest";
import { create_agent_profile, member_from_profile, update_agent_profile } from "../agents";
import { default_settings } from "../state/defaults";
import { run_with, snapshot, task } from "../test-support/snapshots";
import type { TaskMember, WorkspaceSnapshot } from "../state";
import { add_profile_member, apply_member_profile, save_member_as_profile } from "./profile_members";

const settings = default_settings("en");
const v1 = create_agent_profile(settings, { name: "Dev", role: "Build", instructions: "v1" }, "en");
const v2 = update_agent_profile(v1, { instructions: "v2" }, settings, "en");
const disabled = { ...create_agent_profile(settings, { name: "Old" }, "en"), enabled: false };
const solo_member: TaskMember = { id: "m1", name: "Codex", role: "Execution", runtimeId: "codex", modelId: "" };
const linked: TaskMember = { ...member_from_profile(v1), id: "linked", modelId: "gpt-5.5" };

function workspace(extra: Partial<WorkspaceSnapshot> = {}): WorkspaceSnapshot {
  return snapshot([
    task("one", { members: [solo_member] }),
    task("none"),
    task("busy", { members: [solo_member], runs: [run_with("r", ["running"])] }),
    task("full", { members: [solo_member, { ...solo_member, id: "m2" }, { ...solo_member, id: "m3" }] }),
    task("linked", { members: [linked] }),
  ], { agents: [v2, disabled], ...extra });
}

describe("adding an existing Agent", () => {
  it.each<[string, string, string, string | [number, string]]>([
    ["a one-member task becomes a team", "one", v2.id, [2, "team"]],
    ["a task without members stays solo", "none", v2.id, [1, "solo"]],
    ["a profile gone", "one", "gone", "Agent profile no longer exists."],
    ["a task gone", "gone", v2.id, "Task no longer exists."],
    ["a running member", "busy", v2.id, "Wait for the current run to end before adding a member."],
    ["a full team", "full", v2.id, "Member count has reached the parallel limit."],
    ["a disabled profile", "one", disabled.id, "This Agent is disabled. Enable it before assigning."],
  ])("%s", (_name, task_id, profile_id, expected) => {
    const act = () => add_profile_member(workspace(), task_id, profile_id);
    if (typeof expected === "string") {
      expect(act).toThrow(expected);
      return;
    }
    const changed = act().tasks.find((each) => each.id === task_id)!;
    expect([changed.members.length, changed.mode]).toEqual(expected);
    expect(changed.members.at(-1)).toMatchObject({ agentProfileId: v2.id, agentProfileVersion: 2, instructions: "v2" });
  });
});

describe("a member's profile", () => {
  it("applies the newer version, keeping the task's model", () => {
    const member = apply_member_profile(workspace(), "linked", "linked").tasks[4].members[0];
    expect(member).toMatchObject({ modelId: "gpt-5.5", instructions: "v2", agentProfileVersion: 2 });
  });

  it("saves a member as a new profile it is then linked to", () => {
    const saved = save_member_as_profile(workspace(), "one", "m1", "Saved", "en");
    const profile = saved.agents[2];
    expect(profile).toMatchObject({ name: "Saved", role: "Execution", runtimeId: "codex", version: 1 });
    expect(saved.tasks[0].members[0]).toMatchObject({ name: "Codex", agentProfileId: profile.id, agentProfileVersion: 1 });
  });

  it.each<[string, () => unknown, string]>([
    ["saving a removed member", () => save_member_as_profile(workspace(), "one", "gone", "X", "en"), "This task member no longer exists."],
    ["applying for a removed member", () => apply_member_profile(workspace(), "linked", "gone"), "This task member no longer exists."],
    ["applying a removed profile", () => apply_member_profile(workspace({ agents: [] }), "linked", "linked"), "Agent profile no longer exists."],
    ["saving with a blank name", () => save_member_as_profile(workspace(), "one", "m1", " ", "en"), "Enter an Agent name."],
  ])("refuses %s", (_name, act, message) => {
    expect(act).toThrow(message);
  });
});
