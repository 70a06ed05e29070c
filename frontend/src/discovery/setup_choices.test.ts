// @vitest-environment node
import { describe, expect, it } from "vitest";
import { initial_choices, runtime_status, scan_summary, toggle_selection, type SetupChoices } from "./setup_choices";
import { discovered, model, report } from "../test-support/discovery_reports";

const scan = report(
  discovered("codex", { models: [model("a"), model("b")] }),
  discovered("claude"),
  discovered("pi", { error: "runtime_probe_incomplete" }),
  discovered("deepseek-harness"),
  discovered("kimi", { found: false, models: [model("k")] }),
);

describe("setup choices", () => {
  it("names each runtime's state and counts what was found", () => {
    expect(scan.runtimes.map(runtime_status)).toEqual(["found", "found", "version_failed", "launch_options_needed", "not_found"]);
    expect(scan_summary(scan)).toEqual({ found: 4, models: 2 });
  });

  it.each([
    ["keeps the workspace's default when importable", "claude", { selected: ["codex", "claude"], shown: "codex", default_runtime: "claude" }],
    ["else takes the first importable", "pi", { selected: ["codex", "claude"], shown: "codex", default_runtime: "codex" }],
  ])("a new report %s", (_name, current, expected) => {
    expect(initial_choices(scan, current)).toEqual(expected);
  });

  it.each([
    ["nothing importable shows the first found", report(discovered("kimi", { found: false }), discovered("deepseek-harness")), "deepseek-harness"],
    ["nothing found shows the first", report(discovered("kimi", { found: false })), "kimi"],
    ["an empty report shows none", report(), null],
  ])("%s", (_name, found, shown) => {
    expect(initial_choices(found, "codex")).toEqual({ selected: [], shown, default_runtime: null });
  });

  const start: SetupChoices = { selected: ["codex", "claude"], shown: "codex", default_runtime: "codex" };
  it.each([
    ["unchecking the default moves it on", start, "codex", false, ["claude"], "claude"],
    ["unchecking the last importable leaves none", { ...start, selected: ["codex", "pi"] }, "codex", false, ["pi"], null],
    ["checking a found generic runtime keeps the default", start, "deepseek-harness", true, ["codex", "claude", "deepseek-harness"], "codex"],
    ["checking an importable one without a default makes it the default", { ...start, selected: [], default_runtime: null }, "claude", true, ["claude"], "claude"],
    ["a runtime that was not found cannot be checked", start, "kimi", true, ["codex", "claude"], "codex"],
  ])("%s", (_name, choices, id, on, selected, default_runtime) => {
    expect(toggle_selection(choices, scan, id, on)).toEqual({ ...choices, selected, default_runtime });
  });
});
