// The send box, the run line and approval cards through a run's states in
// the real window, with fake agents on PATH: a follow-up queued for a running
// Claude Code turn reaches it and ends the turn; "View run" opens the run's
// trace; a past run is read-only, its recipient picker and members too; an
// agent that takes no messages while it runs leaves the send box waiting, and
// once quiet for 15 seconds its run line says when its last event came; an
// approval the agent cannot take shows its error on the card, which can still
// be cancelled.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { AgentHome, fake_agents, launch_app, ready_and_saved } from "./support/app.mjs";
import { created, onboarding_done } from "./support/records.mjs";
import { KEY } from "./support/webdriver.mjs";

const runtime = (id, name, adapter, args = []) => ({ id, name, executable: id, adapter, enabled: true, args, defaultModel: "" });
const solo = (id, title, runtime_id, work) => ({
  id, title, directory: work, workingDirectories: [work], mode: "solo", createdAt: created, messages: [], runs: [], events: [],
  members: [{ id: `${id}-member`, name: title, role: "Execution", runtimeId: runtime_id, modelId: "" }],
});

// The Codex turn asks for permissions without saying which, which the
// application cannot grant; declining is answered, and the turn completes.
const codex_script = {
  on: {
    "turn/start": [
      { id: "$id", result: { turn: { id: "$turn" } } },
      { method: "turn/started", params: { threadId: "$thread", turn: { id: "$turn" } } },
      { id: 91, method: "item/permissions/requestApproval", params: { threadId: "$thread", turnId: "$turn", itemId: "perm-1", reason: "More access" } },
    ],
    response: [
      { method: "turn/completed", params: { threadId: "$thread", turn: { id: "$turn", status: "completed", items: [] } } },
    ],
  },
};

const send_box = "textarea.send-text";
// The send box once `condition` (a page expression) holds.
const send_box_when = (condition) => `if (!(${condition})) return null;
  const button = document.querySelector(".send-button");
  const area = document.querySelector("textarea.send-text");
  return { label: button.textContent, disabled: button.disabled, placeholder: area.placeholder, area_disabled: area.disabled };`;
const phase = `return document.querySelector(".run-feedback")?.dataset.phase;`;
const { CONTROL, ENTER, RELEASE } = KEY;

describe("run states in the window", () => {
  const home = new AgentHome({ claude: fake_agents.claude, codex: fake_agents.codex, sleeper: { script: "#!/bin/sh\nsleep 600\n" } });
  const codex_log = join(home.path, "codex-input.log");
  let app;
  let driver;
  const open_task = async (id) => {
    await driver.click(`.recent-task[data-task-id="${id}"]`);
    await driver.wait_for(`return document.querySelector(".recent-task[aria-current=true]")?.dataset.taskId === args[0];`, `the task ${id}`, 30000, id);
  };
  const send = async (text) => {
    await driver.keys(send_box, text);
    await driver.keys(send_box, CONTROL + ENTER + RELEASE);
    // The box empties once the send is taken; text typed before that stays.
    await driver.wait_for(`return document.querySelector("textarea.send-text").value === "";`, `"${text}" sent`, 30000);
  };

  before(async () => {
    home.seed({
      version: 2, goals: [], agents: [],
      settings: {
        runtimes: [runtime("claude", "Claude Code", "claude"), runtime("codex", "Codex", "codex"), runtime("sleeper", "Sleeper", "generic", ["{prompt}"])],
        models: [], defaultRuntime: "claude", maxParallel: 3, language: "en",
      },
      tasks: [solo("notes", "Release notes", "claude", home.work), solo("wait", "Long job", "sleeper", home.work), solo("ask", "Ask for access", "codex", home.work)],
      activeTaskId: "notes",
      onboarding: onboarding_done,
    });
    app = await launch_app({
      home, page: "tasks", size: { width: 1440, height: 900 },
      env: { LANG: "en_US.UTF-8", FAKE_CODEX_SCRIPT: JSON.stringify(codex_script), FAKE_CODEX_LOG: codex_log },
    });
    driver = app.driver;
    await driver.wait_for(ready_and_saved, "the workspace loaded", 60000);
  });
  after(async () => {
    await app?.close();
    home.remove();
  });

  // Its run goes on quietly while the next tests run; the last one comes back to it.
  test("an agent that takes no messages while it runs leaves the send box waiting", async () => {
    await open_task("wait");
    await send("Work for a while");
    const waiting = await driver.wait_for(send_box_when(`document.querySelector(".run-feedback .run-stop") !== null`), "the run going", 30000);
    assert.equal(waiting.placeholder, "Write your next instruction; send it when this run finishes…");
    await driver.keys(send_box, "Then tidy up");
    const blocked = await driver.wait_for(`const button = document.querySelector(".send-button");
      return document.querySelector("textarea.send-text").value === "Then tidy up" && { disabled: button.disabled, title: button.title,
        reason: document.querySelector(".send-reason")?.textContent, quiet: document.querySelector(".run-feedback-quiet") };`, "the typed text");
    assert.deepEqual(blocked, { disabled: true, title: "This runtime does not support messages during a run", reason: "This runtime does not support messages during a run", quiet: null });
  });

  test("a queued follow-up reaches the running turn; View run opens its trace; a past run is read-only", async () => {
    await open_task("notes");
    // The text typed for the sleeper stays with it.
    assert.equal(await driver.run(`return document.querySelector("textarea.send-text").value;`), "");
    await send("hold");
    const queued = await driver.wait_for(send_box_when(`document.querySelector(".send-button")?.textContent === "Queue follow-up message"`),
      "the running turn taking follow-ups", 30000);
    assert.deepEqual(queued, { label: "Queue follow-up message", disabled: true, placeholder: "Queue a follow-up; type @ to reference a file or folder…", area_disabled: false });
    assert.equal(await driver.run(`return document.querySelector(".send-hint")?.textContent;`), "Queue a follow-up · Current work continues");
    await driver.keys(send_box, "release");
    await driver.click_text(".send-footer button", "Queue follow-up message");
    // The held turn only ends once the follow-up reached the agent.
    await driver.wait_for(`return document.querySelector(".run-feedback .run-view") !== null;`, "the turn ended by the follow-up", 30000);
    assert.equal(await driver.run(phase), "completed");

    assert.equal(await driver.run(`return document.querySelector(".workbench-inspector")?.hasAttribute("inert");`), true, "the inspector starts closed");
    await driver.click_text(".run-feedback button", "View run");
    await driver.wait_for(`return document.querySelector(".workbench-inspector")?.hasAttribute("inert") === false
      && document.querySelector(".workbench-inspector [role=tab][aria-selected=true]") !== null;`, "the run's trace in the inspector");

    await send("reply");
    await driver.wait_for(`return document.querySelectorAll(".run-selector option").length === 2 && document.querySelector(".run-feedback .run-view") !== null;`,
      "a second run", 30000);
    await driver.select(".run-selector", await driver.run(`return document.querySelector(".run-selector option").value;`));
    const past = await driver.wait_for(send_box_when(`document.querySelector("textarea.send-text")?.disabled`), "the past run shown");
    assert.deepEqual(past, { label: "Send instruction", disabled: true, placeholder: "Past runs are read-only", area_disabled: true });
    // The recipient picker of a past run says so, and none of its choices can be changed.
    await driver.click(".recipient-trigger");
    assert.deepEqual(await driver.wait_for(`const menu = document.querySelector(".recipient-menu");
      const controls = menu && [...menu.querySelectorAll(".recipient-choices button, .recipient-member button, .recipient-member select")];
      return controls?.length > 0 && [menu.querySelector(".recipient-read-only")?.textContent, controls.filter((control) => !control.disabled).length];`,
    "the past run's picker"), ["Historical, read-only", 0]);
    await driver.click(".recipient-trigger");
    // Its member sessions show the member as that run recorded it, with no controls.
    await driver.click_text("[role=tab]", "Member sessions");
    assert.deepEqual(await driver.wait_for(`const panel = document.querySelector(".past-member");
      return panel && [panel.querySelector(".member-read-only").textContent, [...panel.querySelectorAll("dd")].map((value) => value.textContent),
        document.querySelectorAll(".member-editor, .member-controls select").length];`, "the past run's member"),
    ["Historical configuration is read-only", ["Claude Code", "Runtime default model", "Runtime default"], 0]);
    await driver.click_text("[role=tab]", "Task conversation");
    await driver.wait_for(ready_and_saved, "the runs saved", 30000);
  });

  test("an approval the agent cannot take shows its error on the card, which can still be cancelled", async () => {
    await open_task("ask");
    await send("Change the settings");
    const options = await driver.wait_for(`const card = document.querySelector(".approval-card");
      return card && [...card.querySelectorAll(".approval-options button")].map((button) => button.textContent);`, "the approval card", 30000);
    assert.equal(options.at(-1), "Cancel this request");
    await driver.click(".approval-card .approval-options button.primary");
    const failed = await driver.wait_for(`const card = document.querySelector(".approval-card");
      const error = card?.querySelector(".approval-error")?.textContent;
      return error && { error, enabled: [...card.querySelectorAll("button")].every((button) => !button.disabled),
        submitting: card.querySelector(".approval-submitting") !== null };`, "the card's error", 30000);
    assert.deepEqual(failed, { error: "Codex permission request did not contain a valid permission profile", enabled: true, submitting: false });

    await driver.click_text(".approval-card button", "Cancel this request");
    await driver.wait_for(`return document.querySelector(".approval-card") === null && document.querySelector(".run-feedback .run-view") !== null;`,
      "the request declined and the turn ended", 30000);
    const answers = readFileSync(codex_log, "utf8").split("\n").filter(Boolean).map((line) => JSON.parse(line)).filter((line) => line.id === 91);
    assert.deepEqual(answers.map((answer) => answer.result), [{ permissions: {}, scope: "turn" }]);
  });

  test("a run quiet for 15 seconds says when its last event came; Stop frees the send box", async () => {
    await open_task("wait");
    assert.equal(await driver.run(`return document.querySelector("textarea.send-text").value;`), "Then tidy up");
    // The sleeper's only event is its start, so the quiet time is the run's
    // elapsed time less the agent's start-up.
    const quiet = await driver.wait_for(`const line = document.querySelector(".run-feedback");
      const quiet = line?.querySelector(".run-feedback-quiet")?.textContent;
      return quiet && { quiet, elapsed: line.querySelector(".run-feedback-elapsed").textContent };`, "the quiet run's last event", 30000);
    const [, minutes, seconds] = quiet.quiet.match(/^Last event (\d\d):(\d\d) ago$/) ?? assert.fail(`the quiet text: ${quiet.quiet}`);
    const [elapsed_minutes, elapsed_seconds] = quiet.elapsed.split(":").map(Number);
    const quiet_seconds = Number(minutes) * 60 + Number(seconds);
    assert.ok(quiet_seconds >= 15, quiet.quiet);
    const start_up = elapsed_minutes * 60 + elapsed_seconds - quiet_seconds;
    assert.ok(start_up >= 0 && start_up <= 3, JSON.stringify(quiet));
    // The line's pieces stand apart: each one after the first on its row starts
    // at least 4 px after the one before it ends.
    const crowded = await driver.run(`const pieces = [...document.querySelector(".run-feedback").children]
        .filter((piece) => !piece.classList.contains("phase-icon")).map((piece) => [piece.className, piece.getBoundingClientRect()]);
      return pieces.slice(1).flatMap(([name, box], index) => {
        const [before, last] = pieces[index];
        return Math.abs(box.top - last.top) < 2 && box.left - last.right < 4 ? [before + " | " + name] : [];
      });`);
    assert.deepEqual(crowded, []);

    await driver.click_text(".run-feedback button", "Stop");
    await driver.wait_for(`return document.querySelector(".run-feedback")?.dataset.phase === "stopped" && !document.querySelector(".send-button").disabled;`,
      "the send box free again", 30000);
    assert.deepEqual(await driver.run(`return [document.querySelector(".send-button").textContent, document.querySelector(".run-feedback-quiet")];`),
      ["Send instruction", null]);
  });
});
