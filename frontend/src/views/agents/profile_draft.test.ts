// @vitest-environment node
import { describe, expect, it } from "vitest";
import { create_agent_profile } from "../../agents";
import { deep_freeze } from "../../state";
import { default_settings } from "../../state/defaults";
import { change_draft, draft_edited, draft_of, footer_line } from "./profile_draft";

const settings = deep_freeze(default_settings("en"));
const profile = deep_freeze({ ...create_agent_profile(settings, { name: "Dev", modelId: "gpt-5.5", reasoningEffort: "high" }, "en"), version: 3 });
const draft = draft_of(profile);

describe("a profile's draft", () => {
  it.each<[string, Parameters<typeof change_draft>[1], Partial<typeof draft>]>([
    ["a runtime change clears model and effort", { runtimeId: "claude" }, { runtimeId: "claude", modelId: "", reasoningEffort: undefined }],
    ["a model change clears the effort", { modelId: "gpt-5.6-luna" }, { runtimeId: "codex", modelId: "gpt-5.6-luna", reasoningEffort: undefined }],
    ["the same model keeps it", { modelId: "gpt-5.5" }, { modelId: "gpt-5.5", reasoningEffort: "high" }],
    ["an effort change keeps the model", { reasoningEffort: "low" }, { modelId: "gpt-5.5", reasoningEffort: "low" }],
  ])("%s", (_name, patch, expected) => {
    const changed = change_draft(draft, patch);
    expect(changed).toMatchObject(Object.fromEntries(Object.entries(expected).filter(([, value]) => value !== undefined)));
    for (const [key, value] of Object.entries(expected)) if (value === undefined) expect(changed).not.toHaveProperty(key);
  });

  it("counts as edited only where a save would store something new", () => {
    expect(draft_edited({ ...draft, name: " Dev " }, profile)).toBe(false);
    expect(draft_edited({ ...draft, description: "notes" }, profile)).toBe(true);
    expect(draft_edited(change_draft(draft, { reasoningEffort: undefined }), profile)).toBe(true);
  });

  // In order of priority: the action's error, the edited draft's refusal, the notice, then the state.
  const orphan = deep_freeze({ ...profile, runtimeId: "gone" });
  it.each<[string, typeof profile, typeof draft | undefined, string | null, string | null, unknown]>([
    ["an error before all", profile, { ...draft, name: "" }, "Save failed", "Agent created.", { kind: "error", text: "Save failed" }],
    ["an edited draft's refusal", profile, { ...draft, name: "" }, null, "Agent created.", { kind: "invalid", text: { en: "Enter an Agent name." } }],
    ["the last notice", profile, { ...draft, name: "Other" }, null, "Agent created.", { kind: "notice", text: { en: "Agent created." } }],
    ["unsaved changes", profile, { ...draft, name: "Other" }, null, null, { kind: "unsaved" }],
    ["saved with its version", profile, undefined, null, null, { kind: "saved", version: 3 }],
    ["a removed runtime, shown", orphan, draft_of(orphan), null, null, { kind: "saved", version: 3 }],
    ["a removed runtime, edited", orphan, { ...draft_of(orphan), name: "Renamed" }, null, null,
      { kind: "invalid", text: { en: "Select a registered runtime." } }],
  ])("the footer shows %s", (_name, stored, shown, error, notice, expected) => {
    const line = footer_line(stored, shown, settings, error, notice === null ? null : { zh: notice, en: notice });
    expect(line).toMatchObject(expected as object);
  });
});
