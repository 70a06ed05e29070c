// @vitest-environment node
import fc from "fast-check";
import { describe, expect, it } from "vitest";
import { deep_freeze, type TaskMember, type WorkspaceSettings } from "../state";
import { default_settings } from "../state/defaults";
import { run_with, runtime, task } from "../test-support/snapshots";
import { apply_profile_version, member_from_profile, profile_from_member } from "./members";
import { create_agent_profile, duplicate_agent_profile, update_agent_profile, validate_agent_profile } from "./profiles";
import { profile_permission_summary, profile_usage } from "./usage";

const settings: WorkspaceSettings = deep_freeze({
  ...default_settings("en"),
  models: [{ id: "m", name: "Luna", modelId: "gpt-5.6-luna", enabled: true, runtimeIds: ["codex"], providerId: "", reasoningEffort: "high" }],
});
const created = deep_freeze(create_agent_profile(settings, { name: " Reviewer ", instructions: " look " }, "en"));

describe("validate_agent_profile", () => {
  const fields = { name: "A", role: "R", instructions: "", description: "", runtimeId: "codex", modelId: "" };
  it.each<[string, Partial<typeof fields> & { reasoningEffort?: string }, string | undefined]>([
    ["a blank name", { name: " " }, "Enter an Agent name."],
    ["81 units", { name: "x".repeat(81) }, "Agent names can contain at most 80 characters."],
    ["80 units with padding", { name: ` ${"x".repeat(80)} ` }, undefined],
    ["a blank role", { role: "" }, "Enter a role."],
    ["an unknown runtime", { runtimeId: "constructor" }, "Select a registered runtime."],
    ["an effort the model lacks", { modelId: "gpt-5.6-luna", reasoningEffort: "ultra" }, "The selected reasoning level is not supported by this model or runtime. Choose again."],
    ["the model's default effort", { modelId: "gpt-5.6-luna" }, undefined],
  ])("%s", (_name, change, message) => {
    expect(validate_agent_profile({ ...fields, ...change } as never, settings)?.en).toBe(message);
  });
});

describe("profile versions", () => {
  it("creates version 1 with its revision and the default runtime and role", () => {
    expect(created).toMatchObject({
      name: "Reviewer", role: "Execution", instructions: "look", description: "", runtimeId: "codex", modelId: "",
      version: 1, enabled: true, assignedGoalIds: [],
    });
    expect(created.history).toMatchObject([{ version: 1, summary: "Created profile", snapshot: { name: "Reviewer" } }]);
    expect(create_agent_profile(settings, { name: "x", assignedGoalIds: ["g", "g"] }, "zh")).toMatchObject({ role: "执行", assignedGoalIds: ["g"] });
  });

  it("keeps the version of an unchanged save and names the changed fields", () => {
    expect(update_agent_profile(created, { name: "Reviewer", role: "Execution" }, settings, "en")).toBe(created);
    const model_only = update_agent_profile(created, { modelId: "gpt-5.6-luna" }, settings, "en");
    expect(model_only.version).toBe(2);
    expect(model_only.history[1]).toMatchObject({ version: 2, summary: "Updated model" });
    const several = update_agent_profile(model_only, { reasoningEffort: "low", name: "R2" }, settings, "zh");
    expect(several.history[2].summary).toBe("更新名称、思考强度");
    expect(update_agent_profile(several, { reasoningEffort: undefined }, settings, "en")).not.toHaveProperty("reasoningEffort");
    expect(() => update_agent_profile(created, { runtimeId: "gone" }, settings, "en")).toThrow("Select a registered runtime.");
  });

  it("returns the very profile for changes equal to what it holds (property)", () => {
    const fields = fc.record({
      name: fc.string({ minLength: 1, maxLength: 20 }).map((s) => `n${s.trim()}`),
      role: fc.constantFrom("Build", "Test"),
      instructions: fc.string({ maxLength: 5 }).map((s) => s.trim()),
      description: fc.string({ maxLength: 5 }).map((s) => s.trim()),
      modelId: fc.constantFrom("", "gpt-5.6-luna"),
    });
    fc.assert(fc.property(fields, fc.subarray(["name", "role", "instructions", "description", "modelId"] as const), (input, keys) => {
      const profile = deep_freeze(create_agent_profile(settings, input, "en"));
      const same = Object.fromEntries(keys.map((key) => [key, ` ${profile[key]} `.trim()]));
      expect(update_agent_profile(profile, same, settings, "en")).toBe(profile);
    }));
  });

  it("duplicates without cutting a character in two", () => {
    const long = { ...created, name: `${"x".repeat(74)}😀${"y".repeat(4)}` };
    expect(long.name).toHaveLength(80);
    const copy = duplicate_agent_profile(long, "en");
    expect(copy.name).toBe(`${"x".repeat(74)} copy`);
    expect(copy).toMatchObject({ version: 1, enabled: true, assignedGoalIds: [], history: [{ summary: `Copied from ${long.name} v1` }] });
    expect(copy.id).not.toBe(created.id);
    expect(duplicate_agent_profile(created, "zh").name).toBe("Reviewer 副本");
  });
});

describe("members from profiles", () => {
  const v1 = deep_freeze(create_agent_profile(settings, { name: "Dev", role: "Build", instructions: "v1" }, "en"));
  const v2 = deep_freeze(update_agent_profile(v1, { runtimeId: "claude", instructions: "v2" }, settings, "en"));

  it("keeps the task's runtime group and takes the new instructions", () => {
    const member: TaskMember = { ...member_from_profile(v1), modelId: "gpt-5.6-luna" };
    const { member: applied, preservedFields } = apply_profile_version(member, v2);
    expect(preservedFields).toEqual(["runtimeId", "modelId", "reasoningEffort"]);
    expect(applied).toMatchObject({ runtimeId: "codex", modelId: "gpt-5.6-luna", instructions: "v2", agentProfileVersion: 2 });
  });

  it("takes every field the task left alone", () => {
    const { member, preservedFields } = apply_profile_version({ ...member_from_profile(v1), name: "Mine" }, v2);
    expect(preservedFields).toEqual(["name"]);
    expect(member).toMatchObject({ name: "Mine", runtimeId: "claude", instructions: "v2" });
  });

  it.each<[string, () => unknown, string]>([
    ["a missing version", () => apply_profile_version({ ...member_from_profile(v1), agentProfileVersion: 7 }, v2),
      "The profile version referenced by this member could not be found. Select the profile again to preserve task overrides safely."],
    ["another profile", () => apply_profile_version({ ...member_from_profile(v1), agentProfileId: "other" }, v2),
      "Task member is not linked to this Agent profile."],
    ["a disabled profile", () => member_from_profile({ ...v1, enabled: false }), "This Agent is disabled. Enable it before assigning."],
  ])("refuses %s", (_name, act, message) => {
    expect(act).toThrow(message);
  });

  it("saves a member as a new profile", () => {
    const member: TaskMember = { id: "m", name: "M", role: "Review", runtimeId: "claude", modelId: "" };
    expect(profile_from_member(member, settings, "Saved", "en")).toMatchObject({ name: "Saved", role: "Review", instructions: "", runtimeId: "claude" });
  });
});

describe("usage and permissions", () => {
  it("lists executions newest run first, the active ones and the tasks", () => {
    const linked = (run: ReturnType<typeof run_with>, createdAt: string) =>
      ({ ...run, createdAt, members: run.members.map((m) => ({ ...m, agentProfileId: "p" })) });
    const tasks = [
      task("old", { runs: [linked(run_with("r1", ["completed"]), "2026-01-01")] }),
      task("new", { runs: [linked(run_with("r2", ["running"]), "2026-02-01")] }),
      task("member-only", { members: [{ id: "m", name: "", role: "", runtimeId: "codex", modelId: "", agentProfileId: "p" }] }),
      task("demo", { demo: true, runs: [linked(run_with("r3", ["running"]), "2026-03-01")] }),
    ];
    const usage = profile_usage("p", tasks);
    expect(usage.executions.map((e) => e.run.id)).toEqual(["r2", "r1"]);
    expect(usage.active.map((e) => e.task.id)).toEqual(["new"]);
    expect(usage.tasks.map((t) => t.id)).toEqual(["old", "new", "member-only"]);
  });

  it.each([
    ["no runtime", undefined, "Runtime is not registered. Open Settings."],
    ["codex with a profile", runtime("c", { permissions: { codex: { sandbox: "workspace-write", network: "deny", additionalDirectories: ["/a"] } } }),
      "File access: workspace-write · Network: deny · Additional directories 1"],
    ["codex without", runtime("c"), "Inherits local Codex permissions."],
    ["claude with a profile", runtime("c", { adapter: "claude", permissions: { claude: { mode: "plan", additionalDirectories: [], allowedTools: ["Read"], disallowedTools: ["Bash", "Edit"] } } }),
      "Permission mode: plan · Additional directories 0 · Allow / deny rules 1 / 2"],
    ["claude without", runtime("c", { adapter: "claude" }), "Inherits local Claude Code permissions."],
    ["pi", runtime("c", { adapter: "pi" }), "Permissions are controlled by the runtime and adapter. See Runtime Settings."],
  ])("summarises %s", (_name, subject, text) => {
    expect(profile_permission_summary(subject).en).toBe(text);
  });
});
