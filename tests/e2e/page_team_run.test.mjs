// A team's run in the real window, with the fake Codex app server and the
// fake Claude Code on PATH: a message sent with Ctrl+Enter to all members
// streams both members' replies into the chat; the recipient picker then
// sends to the reviewer alone, whose running run its notes describe, and the
// status bar counts the running members until "Stop", and the reviewer is
// still chosen after a visit to Settings; each member's activity
// row opens the run's details. And a team's member settings: the notes a Kimi
// member without a model and a Codex member at ultra effort carry, the effort
// selector's entry for the model's own default, and the ways from the picker
// and the member panel to Settings.
import { spawn } from "node:child_process";
import { once } from "node:events";
import { after, describe, test } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { AgentHome, fake_agents, launch_app, ready_and_saved } from "./support/app.mjs";
import { onboarding_done } from "./support/records.mjs";
import { KEY } from "./support/webdriver.mjs";

const created = "2026-01-01T00:00:00.000Z";
const runtime = (id, name, adapter) => ({ id, name, executable: id, adapter, enabled: true, args: [], defaultModel: "" });
const member = (id, role, runtimeId, name) => ({ id, name, role, runtimeId, modelId: "" });
const sonnet = { id: "m-sonnet", name: "Sonnet", modelId: "sonnet", enabled: true, runtimeIds: ["claude"], providerId: "", reasoningEffort: "inherit" };

// Codex answers its one turn at once; Claude Code follows the directive the
// message carries ("reply" answers, "hold" waits until stopped).
const codex_script = {
  on: {
    "turn/start": [
      { id: "$id", result: { turn: { id: "$turn" } } },
      { method: "turn/started", params: { threadId: "$thread", turn: { id: "$turn" } } },
      { method: "item/completed", params: { threadId: "$thread", turnId: "$turn", item: { id: "msg-1", type: "agentMessage", text: "Codex built it." } } },
      { method: "turn/completed", params: { threadId: "$thread", turn: { id: "$turn", status: "completed", items: [] } } },
    ],
  },
};

const status_runs = `return document.querySelector(".status-bar .status-runs")?.textContent;`;
const activity = `return [...document.querySelectorAll(".activity-row")]
  .map((row) => row.querySelector(".activity-role").textContent + ": " + row.querySelector(".activity-label").textContent).join("\\n");`;
const notes = `return [...document.querySelectorAll(".recipient-menu .member-notes li")].map((note) => note.textContent).join("\\n");`;
// The menu stands above its trigger, so it moves when its notes change height:
// a choice is clicked once the menu has stayed put for two frames.
const menu_at_rest = `const menu = document.querySelector(".recipient-menu");
  if (menu === null) return false;
  const first = menu.getBoundingClientRect().top;
  return new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(() => done(menu.getBoundingClientRect().top === first))));`;

describe("a team's run", () => {
  const home = new AgentHome({ codex: fake_agents.codex, claude: fake_agents.claude });
  after(() => home.remove());

  test("both members' replies stream into the chat; one member chosen in the picker runs alone, its notes describing the run", async () => {
    const log = join(home.path, "codex-input.log");
    home.seed({
      version: 2, goals: [], agents: [],
      settings: { runtimes: [runtime("codex", "Codex", "codex"), runtime("claude", "Claude Code", "claude")], models: [sonnet], language: "en" },
      tasks: [{
        id: "team", title: "Team work", directory: home.work, workingDirectories: [home.work], mode: "team", createdAt: created,
        members: [member("builder", "Builder", "codex", "Codex"), member("reviewer", "Reviewer", "claude", "Claude Code")],
        messages: [], runs: [], events: [],
      }],
      activeTaskId: "team",
      onboarding: { version: 1, completedAt: created, outcome: "manual", managedRuntimes: [] },
    });
    const app = await launch_app({ home, page: "tasks", env: { LANG: "en_US.UTF-8", FAKE_CODEX_SCRIPT: JSON.stringify(codex_script), FAKE_CODEX_LOG: log } });
    const { driver } = app;
    const wait_text = (body, expected, what) => driver.wait_value(body, expected, what);
    try {
      await driver.wait_for(ready_and_saved, "the workspace loaded", 60000);
      await driver.element("textarea.send-text", 60000);
      await wait_text(status_runs, "No active runs", "the status bar");
      assert.equal(await driver.run(`return document.querySelector(".recipient-trigger").textContent;`), "To: All members · 2");
      // The mode switch is a group a screen reader names, its choice pressed.
      assert.deepEqual(await driver.run(`const group = document.querySelector(".mode-switch");
        return [group.getAttribute("aria-label"), group.querySelector("[aria-pressed=true]").textContent];`), ["Execution mode", "Collaboration"]);

      await driver.type("textarea.send-text", "reply");
      await driver.keys("textarea.send-text", KEY.CONTROL + KEY.ENTER + KEY.RELEASE);
      const groups = await driver.wait_for(`const groups = [...document.querySelectorAll(".message-group[data-role=assistant]")].map((group) => group.textContent);
        return groups.some((text) => text.includes("Codex built it.")) && groups.some((text) => text.includes("echo: ")) && groups;`,
      "both members' replies", 30000);
      // One group each: neither member's reply is merged into the other's.
      assert.equal(groups.filter((text) => text.includes("Codex built it.") && text.includes("echo: ")).length, 0, JSON.stringify(groups));
      // Each reply's "View run" is described by its own member's heading, so
      // a screen reader tells the two buttons apart.
      const described = await driver.run(`return [...document.querySelectorAll(".message-group[data-role=assistant]")].map((group) => {
        const button = [...group.querySelectorAll("button")].find((each) => each.textContent === "View run");
        const heading = button && document.getElementById(button.getAttribute("aria-describedby") ?? "");
        return heading?.closest(".message-group") === group ? heading.textContent : null;
      });`);
      assert.ok(described.length === 2 && described.every((text) => text !== null) && new Set(described).size === 2, JSON.stringify(described));
      assert.deepEqual(["Builder", "Reviewer"].map((role) => described.some((text) => text.includes(role))), [true, true], JSON.stringify(described));
      await driver.element(".run-feedback .run-view");
      await wait_text(status_runs, "No active runs", "the run ended");
      // One activity row per member, each opening the run's details.
      await wait_text(activity, "Builder: Run complete\nReviewer: Run complete", "both members' activity");
      await driver.click(".activity-row:nth-child(2) .activity-details");
      await driver.wait_for(`return document.querySelector(".workbench-inspector")?.hasAttribute("inert") === false;`, "the run's details", 30000);
      await driver.wait_for(ready_and_saved, "the first run saved", 30000);

      // The reviewer alone: its run holds until stopped.
      await driver.click(".recipient-trigger");
      await driver.click_text(".recipient-choices button", "Reviewer");
      await wait_text(`return document.querySelector(".recipient-trigger").textContent;`, "To: Reviewer · Claude Code", "the reviewer chosen");
      // Clicking into the text closes the menu.
      await driver.type("textarea.send-text", "hold");
      await driver.wait_for(`return document.querySelector(".recipient-menu") === null;`, "the menu closed", 30000);
      await driver.keys("textarea.send-text", KEY.CONTROL + KEY.ENTER + KEY.RELEASE);
      await wait_text(status_runs, "1 members running", "the reviewer running");
      assert.match(await driver.run(activity), /^Reviewer: [^\n]+$/);
      assert.equal(readFileSync(log, "utf8").split("\n").filter((line) => line.includes('"method":"turn/start"')).length, 1);

      await driver.click(".recipient-trigger");
      await wait_text(notes, "Current run: Claude Code / Runtime default model / Reasoning: Runtime default\nControls apply to the next run", "the reviewer's notes");
      await driver.wait_for(menu_at_rest, "the menu at rest");
      await driver.click_text(".recipient-choices button", "Builder");
      await wait_text(notes, "This member is not in the current run; changes apply to the next run.", "the builder's note");
      await driver.wait_for(menu_at_rest, "the menu at rest");
      await driver.click_text(".recipient-choices button", "Reviewer");
      await wait_text(notes, "Current run: Claude Code / Runtime default model / Reasoning: Runtime default\nControls apply to the next run", "the reviewer's notes again");
      await driver.wait_for(menu_at_rest, "the menu at rest");
      // The model's save held by another program on the database: the member's choices stay open meanwhile.
      const holder = spawn("sqlite3", [join(home.app_dir, "workspace.sqlite3")], { stdio: ["pipe", "pipe", "inherit"] });
      holder.stdin.write("BEGIN EXCLUSIVE;\nSELECT 'held';\n");
      await once(holder.stdout, "data");
      try {
        await driver.click_text(".recipient-model button", "Sonnet");
        await wait_text(notes, "Current run: Claude Code / Runtime default model / Reasoning: Runtime default\nNew configuration takes effect on the next run",
          "the changed model's note");
        assert.deepEqual(await driver.run(`const controls = [...document.querySelectorAll(".recipient-menu select, .recipient-model button")];
          return [controls.length > 1, controls.filter((control) => control.disabled).length];`), [true, 0], "the choices open while the model saves");
      } finally {
        holder.stdin.end("ROLLBACK;\n");
        await once(holder, "exit");
      }
      await driver.wait_for(ready_and_saved, "the model saved", 30000);

      await driver.click_text(".recipient-footer button", "Members and runtimes");
      await driver.element(".member-editor .member-selector");
      await driver.click_text("[role=tab]", "Task conversation");
      await driver.click_text(".run-feedback button", "Stop");
      await driver.wait_for(`return document.querySelector(".run-feedback")?.dataset.phase === "stopped";`, "the run stopped", 30000);
      await wait_text(status_runs, "No active runs", "no member running");
      // Settings and back: the task's recipient is still the reviewer.
      await driver.click('.sidebar [data-page="settings"]');
      await driver.wait_for(`return document.querySelector(".root-view")?.dataset.page === "settings";`, "Settings", 30000);
      await driver.click('.sidebar [data-page="tasks"]');
      await wait_text(`return document.querySelector(".recipient-trigger")?.textContent;`, "To: Reviewer · Claude Code", "the reviewer still chosen");
    } finally {
      await app.close();
    }
  });
});

// A Codex model whose own default effort is high.
const sol = { id: "m-sol", name: "Sol", modelId: "gpt-5.6-sol", enabled: true, runtimeIds: ["codex"], providerId: "", reasoningEffort: "high" };
// The texts of the options of the first select matching `args[0]`.
const options = `return [...document.querySelector(args[0])?.options ?? []].map((option) => option.textContent);`;

describe("a team's member settings", () => {
  const home = new AgentHome({ codex: fake_agents.codex, kimi: fake_agents.kimi });
  after(() => home.remove());

  test("the Kimi and ultra-effort notes, the model's default effort, and the ways to Settings", async () => {
    home.seed({
      version: 2, goals: [], agents: [],
      settings: { runtimes: [runtime("codex", "Codex", "codex"), runtime("kimi", "Kimi CLI", "kimi")], models: [sol], language: "en" },
      tasks: [{
        id: "team", title: "Team work", directory: home.work, workingDirectories: [home.work], mode: "team", createdAt: created,
        members: [{ ...member("builder", "Builder", "codex", "Codex"), modelId: "gpt-5.6-sol", reasoningEffort: "ultra" },
          member("planner", "Planner", "kimi", "Kimi CLI")],
        messages: [], runs: [], events: [],
      }],
      activeTaskId: "team",
      onboarding: onboarding_done,
    });
    const app = await launch_app({ home, page: "tasks", env: { LANG: "en_US.UTF-8" } });
    const { driver } = app;
    const wait_page = (page) => driver.wait_for(`return document.querySelector(".root-view")?.dataset.page === args[0];`, `the ${page} page`, 30000, page);
    try {
      await driver.wait_for(ready_and_saved, "the workspace loaded", 60000);

      // In the picker: the Codex member at ultra effort, then the Kimi member without a model.
      await driver.click(".recipient-trigger");
      await driver.wait_for(menu_at_rest, "the menu at rest");
      await driver.click_text(".recipient-choices button", "Builder");
      assert.equal(await driver.wait_for(notes, "the builder's notes", 30000), "At ultra effort, Codex may delegate subtasks automatically.");
      assert.deepEqual(await driver.run(options, ".recipient-model[data-current=true] select"),
        ["Model default · High · high", "Runtime default", "Low · low", "Medium · medium", "High · high", "Extra high · xhigh", "Maximum · max", "Ultra · ultra"]);
      await driver.click_text(".recipient-choices button", "Planner");
      assert.equal(await driver.wait_for(`${notes.replace(/^return /, "const shown = ")} return shown.startsWith("Select") && shown;`, "the planner's notes", 30000),
        "Select a detected Kimi model to set its supported reasoning effort; the default model continues to inherit the runtime configuration.");
      await driver.click_text(".recipient-footer button", "Model settings");
      await wait_page("settings");

      // In the member panel: the builder's effort stays ultra beside its model's default.
      await driver.click('.sidebar [data-page="tasks"]');
      await driver.click_text("[role=tab]", "Member sessions");
      await driver.element(".member-editor .effort-selector");
      assert.deepEqual(await driver.run(`const editor = document.querySelector(".member-editor");
        return [editor.querySelector(".effort-selector").value, [...editor.querySelectorAll(".member-notes li")].map((note) => note.textContent)];`),
      ["ultra", ["At ultra effort, Codex may delegate subtasks automatically."]]);
      assert.equal((await driver.run(options, ".member-editor .effort-selector"))[0], "Model default · High · high");
      await driver.click_text(".member-editor button", "Runtime and access permissions");
      await wait_page("settings");
    } finally {
      await app.close();
    }
  });
});
