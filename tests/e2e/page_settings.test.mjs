// The settings page in the real window, over a seeded workspace with a fake
// Codex on PATH that only tells its version: Ctrl+, opens it; "Check
// executable" shows where Codex was found and its version; an argument text
// that does not parse is marked and refuses the save naming the runtime; a
// catalog model's new id moves its runtime's default model; a valid
// "Maximum parallel members" saves (the database holds it, and the
// onboarding record says "configured"); Records & storage shows the data
// directory; and leaving for the workbench with unsaved edits asks first.
import { after, describe, test } from "node:test";
import assert from "node:assert/strict";
import { join } from "node:path";
import { AgentHome, launch_app, ready_and_saved } from "./support/app.mjs";
import { created, onboarding_done, stored_field } from "./support/records.mjs";
import { KEY } from "./support/webdriver.mjs";

const codex_version = { script: "#!/bin/sh\nif [ \"$1\" = \"--version\" ]; then echo \"codex-cli 0.99.0\"; exit 0; fi\nexit 1\n" };
const codex = { id: "codex", name: "Codex", executable: "codex", adapter: "codex", enabled: true, args: [], defaultModel: "gpt-a" };
const model = { id: "model-a", name: "GPT A", modelId: "gpt-a", enabled: true, runtimeIds: ["codex"], providerId: "", reasoningEffort: "inherit" };
const seeded = {
  version: 2,
  goals: [],
  agents: [],
  settings: { runtimes: [codex], models: [model], providers: [], language: "en", maxParallel: 3, defaultRuntime: "codex" },
  tasks: [{ id: "task-one", title: "First task", directory: "", workingDirectories: [], mode: "solo", members: [], createdAt: created,
    messages: [], runs: [], events: [] }],
  activeTaskId: "task-one",
  onboarding: onboarding_done,
};

const status = `return document.querySelector(".settings-status")?.textContent;`;
const category = (name) => `.settings-category[data-category="${name}"]`;
const shown = (name) => `return document.querySelector(".settings-page")?.dataset.category === args[0];`;

describe("the settings page", () => {
  const home = new AgentHome({ codex: codex_version });
  after(() => home.remove());

  test("checks, refuses, moves defaults, saves and asks before leaving", async () => {
    home.seed(seeded);
    const app = await launch_app({ home, env: { LANG: "en_US.UTF-8" }, size: { width: 1440, height: 900 } });
    const { driver } = app;
    try {
      await driver.wait_for(`const root = document.querySelector(".root-view");
        return root && !root.querySelector('.sidebar [data-page="goals"]').disabled;`, "the workspace", 60000);
      await driver.press(KEY.CONTROL, ",");
      await driver.wait_for(`return document.querySelector('.settings-runtime-detail[data-runtime-id="codex"]') !== null;`, "Codex's settings", 30000);

      // "Check executable" finds the fake on PATH.
      await driver.click(".settings-check-executable");
      assert.deepEqual(await driver.wait_for(`const found = document.querySelector('.settings-probe[data-state="found"]');
        return found && [found.querySelector(".settings-probe-path").textContent, found.querySelector(".settings-probe-version").textContent];`,
      "the check's answer", 30000), [join(home.bin, "codex"), "codex-cli 0.99.0"]);

      // An argument text that does not parse is marked, and the save names the runtime.
      await driver.clear(".settings-arguments");
      await driver.keys(".settings-arguments", "[\"--verbose\"");
      assert.equal(await driver.wait_for(`return document.querySelector(".settings-arguments")?.closest(".ui-field")
        ?.querySelector(".ui-field-error")?.textContent;`, "the parse message"), "Arguments must be a valid JSON array. Check quotes and commas.");
      await driver.click(".settings-save");
      assert.equal(await driver.wait_for(`const text = document.querySelector(".settings-status")?.textContent;
        return text?.startsWith("Codex:") && text;`, "the refusal"), "Codex: Arguments must be a valid JSON array. Check quotes and commas.");
      await driver.keys(".settings-arguments", "]");

      // A catalog model's new id moves the runtime's default model along.
      await driver.click(category("models"));
      await driver.click(".settings-edit-model");
      await driver.clear(".settings-model-id");
      await driver.keys(".settings-model-id", "gpt-b");
      await driver.click(".settings-model-apply");
      await driver.wait_for(`return document.querySelector(".settings-model-editor") === null;`, "the editor closed");
      await driver.click(category("runtimes"));
      assert.equal(await driver.wait_for(`return document.querySelector(".settings-default-model")?.value;`, "the default model"), "gpt-b");

      // Two parallel members save; the database holds them and the record says configured.
      await driver.click(category("defaults"));
      await driver.clear(".settings-max-parallel");
      await driver.keys(".settings-max-parallel", "2");
      await driver.click(".settings-save");
      assert.equal(await driver.wait_for(`const text = document.querySelector(".settings-status")?.textContent;
        return text?.startsWith("Settings saved") && text;`, "the save"), "Settings saved. Runtime changes apply to the next run and defaults to new members.");
      await driver.wait_for(ready_and_saved, "the settings stored", 30000);
      const settings = stored_field(home, "settings");
      assert.deepEqual([settings.maxParallel, settings.runtimes[0].args, settings.runtimes[0].defaultModel, settings.models[0].modelId],
        [2, ["--verbose"], "gpt-b", "gpt-b"]);
      assert.equal(stored_field(home, "onboarding").outcome, "configured");

      // Records & storage shows the data directory.
      await driver.click(category("storage"));
      await driver.wait_for(shown("storage"), "the storage section", 15000, "storage");
      const path = await driver.wait_for(`return document.querySelector('.settings-storage-card[data-state="ready"] .settings-storage-path')?.textContent;`,
        "the storage information");
      assert.ok(path.startsWith(home.app_dir), path);

      // Unsaved edits: leaving for the workbench asks first.
      await driver.click(category("defaults"));
      await driver.clear(".settings-max-parallel");
      await driver.keys(".settings-max-parallel", "5");
      await driver.click(".settings-back");
      assert.deepEqual(await driver.wait_for(`const dialog = document.querySelector(".settings-discard");
        return dialog && [dialog.querySelector(".ui-dialog-title").textContent, dialog.querySelector(".ui-dialog-description").textContent];`,
      "the question"), ["Discard unsaved changes?",
        "Your settings edits are not saved. Returning to the workbench will discard them. Saved settings and running instances are unaffected."]);
      await driver.click(".settings-discard-confirm");
      await driver.wait_for(`return document.querySelector(".root-view")?.dataset.page === "workbench";`, "the workbench");
      assert.equal(stored_field(home, "settings").maxParallel, 2);
      assert.equal(await driver.run(status), null);
    } finally {
      await app.close();
    }
  });
});
