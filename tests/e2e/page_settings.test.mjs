// The settings page in the real window, over a seeded workspace with a fake
// Codex on PATH that only tells its version: Ctrl+, opens it; "Check
// executable", pressed from the keyboard, shows where Codex was found and its
// version and keeps the focus; an argument text
// that does not parse is marked and refuses the save naming the runtime; a
// catalog model's new id moves its runtime's default model; a valid
// "Maximum parallel members" saves by the keyboard, the focus then on the
// save's status (the database holds it, and the
// onboarding record says "configured"); Records & storage shows the data
// directory, exports the task it names (pressed from the keyboard, keeping
// the focus) and says where the file went, and
// "Show in File Manager" reaches the file manager (a stand-in on the
// session bus), as does the palette's export in its notice; a generic
// runtime is told that its arguments need {prompt} and warned of before it
// is saved enabled without it (in a short window the long list of runtimes
// keeps "Add runtime" and the one added in sight); the page keeps drawing while a GTK chooser
// is open over it; and leaving for the workbench with unsaved edits asks first.
import { after, describe, test } from "node:test";
import assert from "node:assert/strict";
import { spawn, spawnSync } from "node:child_process";
import { existsSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { pathToFileURL } from "node:url";
import { AgentHome, launch_app, ready_and_saved } from "./support/app.mjs";
import { created, onboarding_done, stored_field } from "./support/records.mjs";
import { KEY, eventually } from "./support/webdriver.mjs";

const codex_version = { script: "#!/bin/sh\nif [ \"$1\" = \"--version\" ]; then echo \"codex-cli 0.99.0\"; exit 0; fi\nexit 1\n" };
const codex = { id: "codex", name: "Codex", executable: "codex", adapter: "codex", enabled: true, args: [], defaultModel: "gpt-a" };
const model = { id: "model-a", name: "GPT A", modelId: "gpt-a", enabled: true, runtimeIds: ["codex"], providerId: "", reasoningEffort: "inherit" };
// More runtimes than a short window's list shows at once.
const spares = Array.from({ length: 8 }, (_, index) => ({
  id: `spare-${index + 1}`, name: `Spare ${index + 1}`, executable: "spare", adapter: "generic", enabled: false, args: ["{prompt}"], defaultModel: "",
}));
const seeded = {
  version: 2,
  goals: [],
  agents: [],
  settings: { runtimes: [codex, ...spares], models: [model], providers: [], language: "en", maxParallel: 3, defaultRuntime: "codex" },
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

      // "Check executable", pressed from the keyboard, finds the fake on PATH and keeps the focus.
      await driver.keys(".settings-check-executable", KEY.ENTER);
      assert.deepEqual(await driver.wait_for(`const found = document.querySelector('.settings-probe[data-state="found"]');
        return found && [found.querySelector(".settings-probe-path").textContent, found.querySelector(".settings-probe-version").textContent,
          document.activeElement?.textContent];`,
      "the check's answer", 30000), [join(home.bin, "codex"), "codex-cli 0.99.0", "Check executable"]);

      // An argument text that does not parse is marked, and the save names the runtime.
      await driver.clear(".settings-arguments");
      await driver.keys(".settings-arguments", "[\"--verbose\"");
      assert.equal(await driver.wait_for(`return document.querySelector(".settings-arguments")?.closest(".ui-field")
        ?.querySelector(".ui-field-error")?.textContent;`, "the parse message"), "Arguments must be a valid JSON array. Check quotes and commas.");
      await driver.click(".settings-save");
      assert.equal(await driver.wait_for(`const text = document.querySelector(".settings-status")?.textContent;
        return text?.startsWith("Codex:") && text;`, "the refusal"), "Codex: Arguments must be a valid JSON array. Check quotes and commas.");
      // An argument typed as half of a character is kept as the replacement character,
      // where it had made this and every later save of the workspace fail.
      await driver.keys(".settings-arguments", ", \"\\ud83d\"]");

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
      // The field steps by the arrow keys and by its own steps, which leave the focus in it.
      await driver.keys(".settings-max-parallel", KEY.UP);
      assert.equal(await driver.run(`return document.querySelector(".settings-max-parallel").value;`), "3");
      await driver.click(".ui-number-step:last-child");
      assert.deepEqual(await driver.run(`const field = document.querySelector(".settings-max-parallel");
        return [field.value, document.activeElement === field];`), ["2", true]);
      // Saved by the keyboard: the button, now disabled, gives the focus to what the save did.
      await driver.keys(".settings-save", KEY.ENTER);
      assert.equal(await driver.wait_for(`const text = document.querySelector(".settings-status")?.textContent;
        return text?.startsWith("Settings saved") && text;`, "the save"), "Settings saved. Runtime changes apply to the next run and defaults to new members.");
      await driver.wait_for(`return document.activeElement?.matches(".settings-status");`, "the focus on the save's status");
      await driver.wait_for(ready_and_saved, "the settings stored", 30000);
      const settings = stored_field(home, "settings");
      assert.deepEqual([settings.maxParallel, settings.runtimes[0].args, settings.runtimes[0].defaultModel, settings.models[0].modelId],
        [2, ["--verbose", "\ufffd"], "gpt-b", "gpt-b"]);
      assert.equal(stored_field(home, "onboarding").outcome, "configured");

      // Records & storage shows the data directory.
      await driver.click(category("storage"));
      await driver.wait_for(shown("storage"), "the storage section", 15000, "storage");
      const path = await driver.wait_for(`return document.querySelector('.settings-storage-card[data-state="ready"] .settings-storage-path')?.textContent;`,
        "the storage information");
      assert.ok(path.startsWith(home.app_dir), path);

      // The export names the task, says where its file went, and shows it in the file manager.
      assert.equal(await driver.run(`return document.querySelector(".settings-export-current")?.textContent;`), "Current task: First task");
      const record = join(home.path, "file-manager-calls");
      // It owns its bus name, then runs the shell until its input ends.
      const file_manager = spawn(process.env.VELTRANE_FAKE_FILE_MANAGER, [record, "/bin/sh", "-c", "echo ready; cat >/dev/null"],
        { env: home.env, stdio: ["pipe", "pipe", "inherit"] });
      try {
        await new Promise((ready, failed) => {
          file_manager.stdout.once("data", ready);
          file_manager.once("exit", () => failed(new Error("the stand-in file manager ended")));
        });
        // Pressed from the keyboard, the export keeps the focus through its run.
        await driver.keys(".settings-export-task", KEY.ENTER);
        const [exported, focused] = await driver.wait_for(`const path = document.querySelector(".settings-export-done .export-note-path")?.textContent;
          return path && [path, document.activeElement?.textContent];`, "the export's path");
        assert.equal(focused, "Export task");
        assert.ok(exported.startsWith(join(home.app_dir, "exports", "task-one-")), exported);
        assert.equal(JSON.parse(readFileSync(exported, "utf8")).title, "First task");
        await driver.click_text(".settings-export button", "Show in File Manager");
        await eventually(() => existsSync(record) && readFileSync(record, "utf8").includes(pathToFileURL(exported).href), "the file shown", 15000);

        // The palette's export says the same in a notice.
        await driver.press(KEY.CONTROL, "k");
        await driver.click_text(".command-palette .palette-option", "Export current task");
        const notice = await driver.wait_for(`const toast = [...document.querySelectorAll(".notice-toast")].at(-1);
          return toast && [toast.querySelector(".notice-text")?.textContent, toast.querySelector(".notice-action")?.textContent];`, "the export's notice");
        assert.ok(notice[0].startsWith(`Exported: ${join(home.app_dir, "exports", "task-one-")}`) && notice[1] === "Show in File Manager", String(notice));
        assert.ok(existsSync(notice[0].slice("Exported: ".length)), notice[0]);
      } finally {
        file_manager.stdin.end();
      }

      // A generic runtime is told of {prompt} and warned of before it is saved enabled without it. In a short
      // window the list of ten scrolls its rows itself, never taller than the view: "Add runtime", which has
      // the focus back, the runtime added, shown last, and the start of its editor stay in sight.
      await driver.request("POST", `${driver.session}/window/rect`, { width: 1100, height: 700 });
      await driver.wait_value(`return window.innerHeight <= 700;`, true, "the short window");
      await driver.click(category("runtimes"));
      await driver.keys(".settings-add-runtime", KEY.ENTER);
      await driver.keys(".settings-new-runtime-name", "Harness");
      await driver.keys(".settings-new-runtime-executable", "harness");
      await driver.keys(".settings-new-runtime-executable", KEY.ENTER);
      assert.deepEqual(await driver.wait_for(`const in_sight = (element) => {
          const box = element?.getBoundingClientRect();
          const seen = box && document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2);
          return seen !== null && seen !== undefined && element.contains(seen);
        };
        const added = document.querySelector(".settings-runtime-row[aria-current=true]");
        const list = document.querySelector(".settings-runtime-list").getBoundingClientRect();
        return document.querySelector("[role=dialog]") === null && added?.textContent.includes("Harness")
          && [document.activeElement?.textContent, in_sight(document.activeElement), in_sight(added),
            in_sight(document.querySelector(".settings-runtime-enabled")), list.height <= document.querySelector(".settings-content").clientHeight];`,
      "the runtime added"), ["Add runtime", true, true, true, true]);
      await driver.request("POST", `${driver.session}/window/rect`, { width: 1440, height: 900 });
      const missing = `return document.querySelector(".settings-prompt-missing")?.textContent ?? null;`;
      assert.equal(await driver.wait_for(missing, "the missing {prompt}"), "No argument contains {prompt} yet: this runtime cannot start an agent.");
      assert.match(await driver.run(`return document.querySelector(".settings-arguments").closest(".ui-field").querySelector(".ui-field-hint").textContent;`),
        /^Generic runtime arguments must contain \{prompt\}/);
      await driver.click(".settings-runtime-enabled");
      await driver.click(".settings-save");
      assert.equal(await driver.wait_for(`return document.querySelector(".settings-prompt-warning .ui-dialog-title")?.textContent;`, "the warning"),
        "Save a runtime that cannot start?");
      await driver.click(".settings-prompt-warning .settings-keep-editing");
      await driver.clear(".settings-arguments");
      await driver.keys(".settings-arguments", "[\"--print\", \"{prompt}\"]");
      assert.equal(await driver.wait_for(`return document.querySelector(".settings-prompt-missing") === null || null;`, "the warning gone"), true);
      await driver.click(".settings-save");
      await driver.wait_for(`const text = document.querySelector(".settings-status")?.textContent;
        return text?.startsWith("Settings saved") && document.querySelector(".settings-prompt-warning") === null;`, "saved without asking");
      await driver.wait_for(ready_and_saved, "the runtime stored", 30000);
      const harness = stored_field(home, "settings").runtimes.find((runtime) => runtime.name === "Harness");
      assert.deepEqual([harness.adapter, harness.enabled, harness.args], ["generic", true, ["--print", "{prompt}"]]);

      // The page keeps drawing while a GTK chooser is open over it.
      await driver.click(category("defaults"));
      await driver.click_text(".settings-content button", "Choose directory");
      const x = (...args) => spawnSync("xdotool", args, { env: home.env, encoding: "utf8", timeout: 20000 });
      const chooser = await eventually(() => x("search", "--onlyvisible", "--name", "Choose task working directory").stdout.trim().split("\n")[0],
        "the directory chooser", 30000);
      assert.deepEqual(await driver.run(`return new Promise((done) => {
        let frames = 0;
        const tick = () => (++frames < 10 ? requestAnimationFrame(tick) : done([document.visibilityState, frames,
          document.querySelector('.settings-page[data-category="defaults"] .settings-max-parallel') !== null]));
        requestAnimationFrame(tick);
        setTimeout(() => done([document.visibilityState, frames, null]), 5000);
      });`), ["visible", 10, true]);
      x("windowfocus", "--sync", chooser);
      x("key", "--window", chooser, "Escape");
      await eventually(() => x("search", "--onlyvisible", "--name", "Choose task working directory").stdout.trim() === "", "the chooser closed", 15000);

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
