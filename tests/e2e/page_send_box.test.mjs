// The send box and approvals in the real window, with a fake Codex app
// server on PATH: Ctrl+Enter in the send box starts the run, the agent's
// approval request shows as a card whose option reaches the agent, the card
// leaves once the agent reports it resolved and the reply streams into the
// chat; a second run takes an appended message, whose send, left waiting
// for the agent's acknowledgement, is still under way after a visit to
// Settings and its failure still shown after another, and ends stopped by
// "Stop"; a pasted PNG becomes an attachment and pasted text lands at the cursor
// (the clipboard filled by xclip), and both wait in the box through a visit
// to Settings; a result submitted and accepted makes the task "Done".
import { after, describe, test } from "node:test";
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { AgentHome, fake_agents, launch_app, ready_and_saved } from "./support/app.mjs";
import { KEY, eventually } from "./support/webdriver.mjs";

const created = "2026-01-01T00:00:00.000Z";
const codex = { id: "codex", name: "Codex", executable: "codex", adapter: "codex", enabled: true, args: [], defaultModel: "" };
const member = { id: "member-1", name: "Codex", role: "Execution", runtimeId: "codex", modelId: "" };

// Turn 1 asks to run a command and replies once the answer came.
const turn_started = [
  { id: "$id", result: { turn: { id: "$turn" } } },
  { method: "turn/started", params: { threadId: "$thread", turn: { id: "$turn" } } },
];
const script = {
  turns: [{
    on: {
      "turn/start": [...turn_started, {
        id: 90, method: "item/commandExecution/requestApproval",
        params: { threadId: "$thread", turnId: "$turn", itemId: "cmd-1", command: "touch marker" },
      }],
      response: [
        { method: "item/completed", params: { threadId: "$thread", turnId: "$turn", item: { id: "msg-1", type: "agentMessage", text: "The command ran." } } },
        { method: "turn/completed", params: { threadId: "$thread", turn: { id: "$turn", status: "completed", items: [] } } },
      ],
    },
  }, {
    // Turn 2 runs until it is stopped and never acknowledges an appended message.
    on: { "turn/start": turn_started, "turn/steer": [] },
  }],
};

// A 1×1 PNG.
const PNG = Buffer.from("iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR4nGP4z8DwHwAFAAH/iZk9HQAAAABJRU5ErkJggg==", "base64");

// Fills the X clipboard the window reads (xclip keeps serving it in the background).
function fill_clipboard(env, type, input) {
  const filled = spawnSync("xclip", ["-selection", "clipboard", "-t", type, "-i"], { env, input, timeout: 10000 });
  assert.equal(filled.status, 0, String(filled.stderr));
}

const { ENTER, CONTROL, RELEASE } = KEY;

describe("runs in the window application", () => {
  const home = new AgentHome({ codex: fake_agents.codex });
  after(() => home.remove());

  test("a message starts a run whose approval is answered from its card; its accepted result completes the task", async () => {
    const log = join(home.path, "codex-input.log");
    home.seed({
      version: 2, goals: [], agents: [], settings: { runtimes: [codex], models: [], defaultRuntime: "codex", language: "en" },
      tasks: [{
        id: "ask", title: "Ask first", directory: home.work, workingDirectories: [home.work], mode: "solo", members: [member], createdAt: created,
        messages: [], runs: [], events: [], acceptance: "The marker exists",
      }],
      activeTaskId: "ask",
      onboarding: { version: 1, completedAt: created, outcome: "manual", managedRuntimes: [] },
    });
    const app = await launch_app({
      home,
      page: "tasks",
      env: { LANG: "en_US.UTF-8", FAKE_CODEX_SCRIPT: JSON.stringify(script), FAKE_CODEX_LOG: log },
    });
    const { driver } = app;
    const keys = (css, text) => driver.keys(css, text);
    const click_button = (scope, text) => driver.click_text(`${scope} button`, text);
    const visit_settings = async () => {
      await driver.click('.sidebar [data-page="settings"]');
      await driver.wait_for(`return document.querySelector(".root-view")?.dataset.page === "settings";`, "Settings", 30000);
      await driver.click('.sidebar [data-page="tasks"]');
    };
    try {
      await driver.wait_for(ready_and_saved, "the workspace loaded", 30000);
      await driver.wait_for(`return document.querySelector("textarea.send-text") !== null;`, "the send box", 30000);
      await keys("textarea.send-text", "Please touch the marker");
      await keys("textarea.send-text", CONTROL + ENTER + RELEASE);

      const card = await driver.wait_for(`const card = document.querySelector(".approval-card");
        return card && { member: card.querySelector(".approval-member").textContent,
          options: [...card.querySelectorAll(".approval-options button")].map((button) => button.textContent) };`, "the approval card", 30000);
      assert.equal(card.member, "Codex · Awaiting approval");
      assert.ok(card.options.length >= 2 && card.options.at(-1) === "Cancel this request", JSON.stringify(card.options));
      await click_button(".approval-card .approval-options", card.options[0]);

      await driver.wait_for(`return !document.querySelector(".approval-card")
        && [...document.querySelectorAll(".message-group")].some((group) => group.textContent.includes("The command ran."));`,
      "the card gone and the reply in the chat", 30000);
      const answers = readFileSync(log, "utf8").split("\n").filter(Boolean).map((line) => JSON.parse(line)).filter((line) => line.id === 90);
      assert.equal(answers.length, 1);
      assert.ok(answers[0].result !== undefined, JSON.stringify(answers[0]));
      await driver.wait_for(`return document.querySelector(".run-feedback .run-view") !== null;`, "the run ended", 30000);
      await driver.wait_for(ready_and_saved, "the first run saved", 30000);

      // A second run: an appended message reaches the running turn, and Stop ends it stopped.
      await keys("textarea.send-text", "Now wait");
      await keys("textarea.send-text", CONTROL + ENTER + RELEASE);
      await driver.wait_for(`return document.querySelector(".send-button")?.textContent === "Append message";`, "the running turn taking messages", 30000);
      await keys("textarea.send-text", "and hurry");
      await click_button(".send-footer", "Append message");
      await eventually(() => readFileSync(log, "utf8").includes('"method":"turn/steer"') && readFileSync(log, "utf8").includes("and hurry"), "the steer at the agent", 30000);
      // Away and back while the window waits for the agent's acknowledgement:
      // the box shows the send under way (or, on a slow machine, its failure
      // already), never a box ready to send the message again.
      const box = `const area = document.querySelector("textarea.send-text");
        return area && { text: area.value, sending: document.querySelector(".send-button").disabled,
          error: document.querySelector(".send-error span")?.textContent ?? "" };`;
      await visit_settings();
      const back = await driver.wait_for(box, "the send box again", 30000);
      assert.ok(back.text === "and hurry" && (back.sending || back.error !== ""), JSON.stringify(back));
      const failure = await driver.wait_for(`return document.querySelector(".send-error span")?.textContent;`, "the append's failure", 30000);
      assert.match(failure, /did not acknowledge the additional message/);
      await visit_settings();
      assert.deepEqual(await driver.wait_for(box, "the send box again", 30000), { text: "and hurry", sending: false, error: failure });
      await click_button(".send-error", "Dismiss send error");
      await click_button(".run-feedback", "Stop");
      await driver.wait_for(`return document.querySelector(".run-feedback")?.dataset.phase === "stopped";`, "the run stopped", 30000);

      // Pastes: an image becomes an attachment, text lands at the cursor.
      const x_env = { ...process.env, ...home.env };
      fill_clipboard(x_env, "image/png", PNG);
      await keys("textarea.send-text", CONTROL + "v" + RELEASE);
      await driver.wait_for(`return document.querySelector(".send-status")?.textContent === "1 attachment added";`, "the pasted image", 30000);
      await driver.clear("textarea.send-text");
      await keys("textarea.send-text", "ab" + KEY.LEFT);
      await driver.wait_for(`const area = document.querySelector("textarea.send-text");
        return area.value === "ab" && area.selectionStart === 1;`, "the cursor between a and b");
      fill_clipboard(x_env, "UTF8_STRING", "XY");
      await keys("textarea.send-text", CONTROL + "v" + RELEASE);
      await driver.wait_for(`return document.querySelector("textarea.send-text").value === "aXYb";`, "the pasted text at the cursor", 30000);

      // Settings and back: the unsent text and the pasted image wait in the box, still told as added.
      await visit_settings();
      assert.deepEqual(await driver.wait_for(`const area = document.querySelector("textarea.send-text");
        return area && [area.value, document.querySelectorAll('.send-attachments button[aria-label^="Remove attachment"]').length,
          document.querySelector(".send-status")?.textContent];`,
      "the send box again", 30000), ["aXYb", 1, "1 attachment added"]);

      // The result, submitted and accepted.
      await click_button(".pane-tabs", "Tasks & orchestration");
      await click_button(".operations-tabs", "Results and review 0");
      await keys(".result-form input[aria-label='Result summary']", "Marker made");
      await keys(".result-form input[aria-label='Evidence']", "ls shows it");
      await click_button(".result-form", "Submit result");
      await keys("input.review-evidence", "Checked the directory" + ENTER);
      await click_button(".result .review-actions", "Accept");
      await driver.wait_for(`return document.querySelector(".context-strip .business-status")?.textContent === "Done";`, "the task done", 30000);
      await driver.wait_for(ready_and_saved, "the result saved", 30000);
    } finally {
      await app.close();
    }
  });
});
