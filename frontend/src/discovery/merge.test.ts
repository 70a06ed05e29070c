// @vitest-environment node
import { describe, expect, it } from "vitest";
import { assign, type ModelEntry, type WorkspaceSettings, type WorkspaceSnapshot } from "../state";
import { default_settings } from "../state/defaults";
import { snapshot, task } from "../test-support/snapshots";
import { deep_equal_sorted } from "./deep_equal";
import { is_pristine_workspace, merge_discovered_runtimes, untouched_runtime_ids } from "./merge";
import { onboarding_change } from "./onboarding";
import type { DiscoveryReport } from "./report";
import { discovered, model, report } from "../test-support/discovery_reports";

let ids = 0;
const ports = { now: () => new Date("2026-12-15T12:00:00.000Z"), new_id: () => `model-${++ids}`, language: () => "en" as const };
const pristine = (extra: Partial<WorkspaceSnapshot> = {}) => snapshot([task("demo", { demo: true })], extra);
// A workspace someone has used: a real task, so nothing is pristine.
const used = (settings: WorkspaceSettings = default_settings("en")) => snapshot([task("real")], { settings });

function merge(settings: WorkspaceSettings, found: DiscoveryReport, selected: string[], requested_default: string | null = null, is_pristine = false) {
  return merge_discovered_runtimes(settings, {
    report: found, selected: new Set(selected), requested_default, pristine: is_pristine, managed: [], language: "en", new_id: ports.new_id,
  });
}

const runtime_of = (settings: WorkspaceSettings, id: string) => settings.runtimes.find((runtime) => runtime.id === id);
const entry = (modelId: string, extra: Partial<ModelEntry> = {}): ModelEntry => ({
  id: `entry-${modelId}`, name: modelId, modelId, enabled: true, runtimeIds: ["codex"], providerId: "", reasoningEffort: "inherit", ...extra,
});

describe("deep_equal_sorted", () => {
  it.each([
    [{ a: 1, b: { c: [1, { d: 2, e: 3 }] } }, { b: { c: [1, { e: 3, d: 2 }] }, a: 1 }, true],
    [{ a: 1, b: undefined }, { a: 1 }, true],
    [[1, 2], [2, 1], false],
    [{ a: "1" }, { a: 1 }, false],
  ])("%j and %j: %s", (left, right, equal) => {
    expect(deep_equal_sorted(left, right)).toBe(equal);
  });
});

describe("is_pristine_workspace", () => {
  it.each([
    ["the first-run workspace", pristine(), true],
    ["its settings in Chinese, keys in another order", pristine({ settings: { ...default_settings("zh") } }), true],
    ["no tasks at all", snapshot([]), true],
    ["a real task", used(), false],
    ["an onboarding record", pristine({ onboarding: { version: 1, completedAt: "", outcome: "deferred", managedRuntimes: [] } }), false],
    ["a changed theme", pristine({ settings: { ...default_settings("en"), theme: "dark" } }), false],
  ])("%s: %s", (_name, workspace, expected) => {
    expect(is_pristine_workspace(workspace)).toBe(expected);
  });
});

describe("untouched_runtime_ids", () => {
  it("counts defaults in either language and managed runtimes, not edited ones", () => {
    const zh = default_settings("zh").runtimes;
    const edited = { ...zh[1], args: ["--verbose"] };
    const managed_pi = { ...zh[4], executable: "/opt/pi" };
    const settings = { ...default_settings("en"), runtimes: [zh[0], edited, default_settings("en").runtimes[2], managed_pi] };
    expect([...untouched_runtime_ids(settings, [managed_pi])]).toEqual(["codex", "traex", "pi"]);
  });
});

describe("onboarding_change", () => {
  it("set up later on a pristine workspace disables the defaults and empties the default runtime", () => {
    const after = onboarding_change(pristine(), { outcome: "deferred", report: null, selected: [], requested_default: null }, ports);
    expect(after.settings.runtimes.map((runtime) => runtime.enabled)).toEqual([false, false, false, false, false, false]);
    expect(after.settings.defaultRuntime).toBe("");
    expect(after.onboarding).toEqual({
      version: 1, completedAt: "2026-12-15T12:00:00.000Z", outcome: "deferred", managedRuntimes: after.settings.runtimes,
    });
    // What setup disabled stays its own: a later import still rebuilds it.
    expect([...untouched_runtime_ids(after.settings, after.onboarding?.managedRuntimes ?? [])]).toHaveLength(6);
  });

  it("set up later on a used workspace keeps its settings and the last scan", () => {
    const last = report(discovered("codex"));
    const before = used();
    const first = onboarding_change(before, { outcome: "manual", report: last, selected: [], requested_default: null }, ports);
    const later = onboarding_change(first, { outcome: "deferred", report: null, selected: [], requested_default: null }, ports);
    expect(later.settings).toBe(before.settings);
    expect(later.onboarding?.lastScan).toEqual(last);
  });

  it("an import on a pristine workspace enables only what was found and picks the tool's own default model", () => {
    const found = report(
      discovered("codex", { models: [model("gpt-5.5", { selected: true }), model("gpt-5.6-luna")] }),
      discovered("claude", { found: false }),
    );
    const after = onboarding_change(pristine(), { outcome: "imported", report: found, selected: ["codex", "claude"], requested_default: "claude" }, ports);
    expect(after.settings.runtimes.filter((runtime) => runtime.enabled).map((runtime) => [runtime.id, runtime.executable, runtime.defaultModel]))
      .toEqual([["codex", "/usr/bin/codex", "gpt-5.5"]]);
    expect(after.settings.defaultRuntime).toBe("codex");
    expect(after.onboarding?.lastScan).toEqual(found);
    expect(after.onboarding?.managedRuntimes.map((runtime) => runtime.id)).toHaveLength(6);
  });
});

describe("merge_discovered_runtimes", () => {
  it("keeps a Codex runtime edited by hand, yet merges its models while its executable matches", () => {
    const edited = { ...default_settings("en").runtimes[0], executable: " /opt/codex/bin/codex ", args: ["--search"] };
    const settings = { ...default_settings("en"), runtimes: [edited, ...default_settings("en").runtimes.slice(1)] };
    const efforts = ["low", "high", "bogus"];
    const at = (path: string) => report(discovered("codex", { probe: { found: true, path, version: "", error: null },
      models: [model("gpt-5.5", { supportedReasoningEfforts: efforts })] }));
    const merged = merge(settings, at("/opt/codex/bin/codex"), ["codex"]);
    expect(runtime_of(merged, "codex")).toBe(edited);
    expect(merged.models).toEqual([{
      id: expect.any(String) as string, modelId: "gpt-5.5", name: "gpt-5.5", providerId: "", runtimeIds: ["codex"], enabled: true,
      reasoningEffort: "inherit", supportedReasoningEfforts: ["low", "high"], supportedReasoningEffortsByRuntime: { codex: ["low", "high"] },
    }]);
    expect(merge(settings, at("/usr/local/bin/codex"), ["codex"]).models).toEqual([]);
  });

  it.each([
    ["an alias of an existing entry merges into it", [entry("sonnet", { runtimeIds: ["claude"] })],
      model("claude-sonnet-4-5", { aliases: ["sonnet"] }), [["sonnet", ["claude"]]]],
    ["the same model of another runtime gains this runtime", [entry("claude-opus", { runtimeIds: ["pi"] })],
      model("claude-opus"), [["claude-opus", ["pi", "claude"]]]],
    ["the same model through a provider stays apart", [entry("claude-opus", { runtimeIds: ["pi"], providerId: "p" })],
      model("claude-opus"), [["claude-opus", ["pi"]], ["claude-opus", ["claude"]]]],
    ["a blank model id is skipped", [], model("  "), []],
  ])("%s", (_name, models, found, expected) => {
    const merged = merge({ ...default_settings("en"), models }, report(discovered("claude", { models: [found] })), ["claude"]);
    expect(merged.models.map((candidate) => [candidate.modelId, candidate.runtimeIds])).toEqual(expected);
  });

  it("records Kimi's levels under its runtime only", () => {
    const found = report(discovered("kimi", { models: [model("kimi-k2", { supportedReasoningEfforts: ["low", "high"] })] }));
    const [kimi_model] = merge(default_settings("en"), found, ["kimi"]).models;
    expect(kimi_model.supportedReasoningEfforts).toBeUndefined();
    expect(kimi_model.supportedReasoningEffortsByRuntime).toEqual({ kimi: ["low", "high"] });
  });

  it.each([
    ["a requested generic runtime", ["deepseek-harness", "claude"], "deepseek-harness", "claude"],
    ["only the generic runtime", ["deepseek-harness"], "deepseek-harness", ""],
    ["a runtime whose version check failed", ["pi"], "pi", ""],
    ["a requested runtime that was not selected", ["claude"], "pi", "claude"],
  ])("never makes %s the default", (_name, selected, requested, expected) => {
    const found = report(discovered("claude"), discovered("pi", { error: "pi_query_timeout" }), discovered("deepseek-harness"));
    const merged = merge(default_settings("en"), found, selected, requested, true);
    expect(merged.defaultRuntime).toBe(expected);
    expect(runtime_of(merged, "deepseek-harness")).toMatchObject({ enabled: false, executable: selected.includes("deepseek-harness") ? "/usr/bin/dsh" : "dsh" });
  });

  it("appends a runtime the defaults lack and leaves the settings' other keys alone", () => {
    const settings = { ...default_settings("en"), runtimes: [], theme: "dark" as const };
    const merged = merge(settings, report(discovered("codex")), ["codex"]);
    expect(merged.runtimes.map((runtime) => [runtime.id, runtime.enabled])).toEqual([["codex", true]]);
    expect(assign(merged, { runtimes: settings.runtimes, defaultRuntime: "codex" })).toEqual(settings);
  });
});
