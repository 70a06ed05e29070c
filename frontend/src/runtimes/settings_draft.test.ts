// @vitest-environment node
import { describe, expect, it } from "vitest";
import { deep_freeze, type ModelEntry, type WorkspaceSettings } from "../state";
import { runtime } from "../test-support/snapshots";
import { store_model_entry } from "./catalog_changes";
import { validate_settings_draft } from "./draft_validation";
import { settle_probe, shown_probe, start_probe } from "./probe_checks";
import {
  add_runtime, change_permissions, change_runtime, change_settings, draft_of, enabled_without_prompt, follow_stored_settings, is_draft_unsaved,
  set_argument_text, set_permission_text, type SettingsDraft,
} from "./settings_draft";
import { byte_size_text } from "../text/byte_size";

const model = (id: string, extra: Partial<ModelEntry> = {}): ModelEntry => ({
  id, name: id, modelId: id, providerId: "", runtimeIds: ["codex"], enabled: true, reasoningEffort: "inherit", ...extra,
});

const settings: WorkspaceSettings = deep_freeze({
  runtimes: [runtime("codex", { name: "Codex", defaultModel: "gpt-a" }), runtime("other", { defaultModel: "gpt-a" }),
    runtime("dsh", { name: "Harness", adapter: "generic", args: ["{prompt}"] })],
  models: [model("gpt-a", { runtimeIds: ["codex"] })],
  providers: [],
  defaultRuntime: "codex",
  maxParallel: 3,
  theme: "light",
});

describe("validating the draft", () => {
  // the change to the draft, then the message (English) and where the page moves, or nothing
  it.each<[string, (draft: ReturnType<typeof draft_of>) => ReturnType<typeof draft_of>, string | undefined, string | undefined]>([
    ["the stored settings", (draft) => draft, undefined, undefined],
    ["9 parallel members", (draft) => change_settings(draft, { maxParallel: 9 }), "The maximum parallel members must be an integer from 1 to 8.", "defaults"],
    ["2.5 parallel members", (draft) => change_settings(draft, { maxParallel: 2.5 }), "The maximum parallel members must be an integer from 1 to 8.", "defaults"],
    ["an argument text that is not JSON", (draft) => set_argument_text(draft, "codex", "[\"--verbose\""),
      "Codex: Arguments must be a valid JSON array. Check quotes and commas.", "runtimes:codex"],
    ["an argument text that is no list of texts", (draft) => set_argument_text(draft, "codex", "{\"a\": 1}"),
      "Codex: Enter a JSON array of strings, such as [\"--verbose\"].", "runtimes:codex"],
    ["permission arguments that are not JSON", (draft) => set_permission_text(draft, "dsh", "args", "[--x"),
      "Harness: Permission arguments are not a valid JSON array. Check quotes and commas.", "runtimes:dsh"],
    ["a Codex profile its arguments override", (draft) => change_permissions(set_argument_text(draft, "codex", "[\"--sandbox\", \"read-only\"]"), "codex", { sandbox: "read-only" }),
      "Codex: Launch argument --sandbox overrides access permissions. Remove it or inherit runtime settings.", "runtimes:codex"],
    ["an enabled runtime without executable", (draft) => ({ ...draft, settings: { ...draft.settings, runtimes: [runtime("codex", { executable: " " })] } }),
      "Enter a runtime name; enabled runtimes also need an executable path.", "runtimes:codex"],
    ["a disabled default runtime", (draft) => change_settings(draft, { defaultRuntime: "gone" }),
      "The default runtime is disabled. Choose an enabled runtime or clear the default.", "defaults"],
  ])("%s", (_name, change, message, place) => {
    const failure = validate_settings_draft(change(draft_of(settings)));
    expect(failure?.message.en).toBe(message);
    expect(failure === undefined ? undefined : [failure.category, failure.runtime].filter((part) => part !== null).join(":")).toBe(place);
  });
});

describe("the draft's texts and unsaved state", () => {
  it("keeps the last good arguments while a text does not parse, unsaved until mended", () => {
    const good = set_argument_text(draft_of(settings), "codex", "[\"--verbose\"]");
    const bad = set_argument_text(good, "codex", "[\"--verbose\"");
    expect(bad.settings.runtimes[0].args).toEqual(["--verbose"]);
    expect(is_draft_unsaved(bad)).toBe(true);
    // The same list written differently is no change.
    const respaced = set_argument_text(draft_of(settings), "codex", "[ ]");
    expect(is_draft_unsaved(respaced)).toBe(false);
  });

  it("counts no appearance change as unsaved, and follows stored settings only while clean", () => {
    const draft = draft_of(settings);
    expect(is_draft_unsaved(change_settings(draft, { theme: "dark", language: "zh", fontFamily: "Serif" }))).toBe(false);
    const elsewhere = { ...settings, maxParallel: 5 };
    expect(follow_stored_settings(draft, elsewhere, false).settings).toBe(elsewhere);
    expect(follow_stored_settings(draft, elsewhere, true)).toBe(draft);
    const edited = change_settings(draft, { maxParallel: 2 });
    expect(follow_stored_settings(edited, elsewhere, false)).toBe(edited);
  });

  it("writes a whole profile once a field changes, and a line list as trimmed lines", () => {
    const draft = set_permission_text(change_permissions(draft_of(settings), "codex", { sandbox: "workspace-write" }), "codex",
      "additionalDirectories", " /a \n\n/b");
    expect(draft.settings.runtimes[0].permissions).toEqual({ codex: { sandbox: "workspace-write", network: "inherit", additionalDirectories: ["/a", "/b"] } });
    const left = change_permissions(draft, "codex", { sandbox: "read-only", network: "inherit", additionalDirectories: [] });
    expect(left.permission_texts.get("codex")?.additionalDirectories).toBe("");
  });
});

describe("enabled runtimes that cannot start for want of {prompt}", () => {
  const stored = deep_freeze({ ...settings, runtimes: [...settings.runtimes, runtime("old", { adapter: "generic", args: ["--x"] })] });
  const generic = (enabled: boolean) => runtime("new", { adapter: "generic", enabled, args: [] });
  // the change to the draft, then the runtimes the save warns of
  it.each<[string, (draft: SettingsDraft) => SettingsDraft, string[]]>([
    ["the stored settings", (draft) => draft, []],
    ["the prompt taken out of a generic runtime's arguments", (draft) => set_argument_text(draft, "dsh", "[\"--print\"]"), ["dsh"]],
    ["a new generic runtime enabled without arguments", (draft) => add_runtime(draft, generic(true)), ["new"]],
    ["a new generic runtime left disabled", (draft) => add_runtime(draft, generic(false)), []],
    ["a Codex runtime without arguments", (draft) => change_runtime(draft, "codex", { args: [] }), []],
    ["a runtime stored that way, renamed", (draft) => change_runtime(draft, "old", { name: "Old" }), []],
    ["such a runtime stored disabled, enabled in the draft", (draft) => ({
      ...draft, saved: { ...draft.saved, runtimes: draft.saved.runtimes.map((each) => each.id === "old" ? { ...each, enabled: false } : each) },
    }), ["old"]],
  ])("%s", (_name, change, warned) => {
    expect(enabled_without_prompt(change(draft_of(stored))).map((each) => each.id)).toEqual(warned);
  });
});

describe("the catalog's defaults follow a stored entry", () => {
  // the entry as stored, then the default models of codex and other (which the entry never served)
  it.each<[string, ModelEntry, [string, string], boolean]>([
    ["a new model id", model("gpt-a", { modelId: "gpt-b" }), ["gpt-b", "gpt-a"], true],
    ["disabled", model("gpt-a", { enabled: false }), ["", "gpt-a"], true],
    ["unlinked from the runtime", model("gpt-a", { runtimeIds: ["other"] }), ["", "gpt-a"], true],
    ["a new name only", model("gpt-a", { name: "A" }), ["gpt-a", "gpt-a"], false],
  ])("%s", (_name, entry, defaults, changed) => {
    const stored = store_model_entry(settings, entry);
    expect(stored.settings.runtimes.slice(0, 2).map((runtime) => runtime.defaultModel)).toEqual(defaults);
    expect(stored.defaults_changed).toBe(changed);
  });

  it("drops the effort lists read for a former model id", () => {
    const read = store_model_entry(settings, model("gpt-a", { supportedReasoningEfforts: ["low"] })).settings;
    expect(store_model_entry(read, model("gpt-a", { modelId: "gpt-c", supportedReasoningEfforts: ["low"] })).settings.models[0])
      .not.toHaveProperty("supportedReasoningEfforts");
  });
});

describe("executable checks", () => {
  it("show only the latest check, and only while its executable is typed", () => {
    const found = { found: true, path: "/bin/codex", version: "1", error: null };
    let checks = start_probe(new Map(), "codex", "codex", 1);
    checks = start_probe(checks, "codex", "/opt/codex", 2);
    checks = settle_probe(checks, "codex", 1, found);
    expect(checks.get("codex")?.result).toBeNull();
    checks = settle_probe(checks, "codex", 2, found);
    expect(shown_probe(checks, runtime("codex", { executable: "/opt/codex" }))?.result).toBe(found);
    expect(shown_probe(checks, runtime("codex", { executable: "codex" }))).toBeUndefined();
  });
});

it.each([[1023, "1023 B"], [1024, "1.0 KiB"], [1048575, "1024.0 KiB"], [1048576, "1.0 MiB"]])("%d bytes read %s", (bytes, text) => {
  expect(byte_size_text(bytes)).toBe(text);
});
