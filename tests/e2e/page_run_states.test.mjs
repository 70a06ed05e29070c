// The send box, the run line and approval cards through a run's states in
// the real window, with fake agents on PATH: a follow-up queued for a running
// Claude Code turn reaches it and ends the turn; "View run" opens the run's
// trace; a past run is read-only, its recipient picker and members too; an
// agent that takes no messages while it runs leaves the send box waiting, and
// once quiet for 15 seconds its run line says when its last event came; an
// approval the agent cannot take shows its error on the card, which can still
// be cancelled, and one numbered like input appended just before it is shown. A team of two Claude Code members and a command-line agent:
// the approval cards say whose each is (and a status tells a screen reader
// of them, as the sidebar's dot tells that the task runs), the agent's lines stay lines while
// they stream and after, a follow-up to all shows once, and after one member
// is stopped the run line names it; an agent that exits at once shows why in
// its row and the run line, and Claude Code refusing root says what to change
// with a way to its settings; a task whose agent once printed 10 MB runs again.
// A steered Pi that was stopped answers the next instruction, not the input
// it still held; a Pi that retries a failed request completes with its reply.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { AgentHome, fake_agents, launch_app, ready_and_saved } from "./support/app.mjs";
import { cut_selects } from "./support/layout.mjs";
import { created, onboarding_done } from "./support/records.mjs";
import { KEY } from "./support/webdriver.mjs";

const runtime = (id, name, adapter, args = []) => ({ id, name, executable: id, adapter, enabled: true, args, defaultModel: "" });
const solo = (id, title, runtime_id, work) => ({
  id, title, directory: work, workingDirectories: [work], mode: "solo", createdAt: created, messages: [], runs: [], events: [],
  members: [{ id: `${id}-member`, name: title, role: "Execution", runtimeId: runtime_id, modelId: "" }],
});
const crew = (work) => ({
  ...solo("crew", "Crew", "claude", work), mode: "team",
  members: [["writer", "Claude Code", "Writer", "claude"], ["reviewer", "Claude Code", "Reviewer", "claude"], ["counter", "Counter", "Counter", "counter"]]
    .map(([id, name, role, runtimeId]) => ({ id, name, role, runtimeId, modelId: "" })),
});
// A task whose command-line agent once printed one line of 10 MB.
const loud_runtime = runtime("loud", "Loud", "generic", ["{prompt}"]);
const loud = (work) => {
  const task = solo("loud", "Loud output", "loud", work);
  const member = { ...task.members[0], runtime: loud_runtime, model: "", status: "completed" };
  const event = (id, kind, text, extra = {}) => ({ id, taskId: "loud", runId: "loud-run", memberId: member.id, timestamp: created, kind, text, ...extra });
  return {
    ...task,
    runs: [{ id: "loud-run", createdAt: created, directory: work, workingDirectories: [work], prompt: "Print everything", members: [member] }],
    messages: [{ id: "loud-asked", role: "user", text: "Print everything", createdAt: created, runId: "loud-run" }],
    events: [event("e1", "started", "Loud process started"), event("e2", "stdout", `${"x".repeat(10_000_000)}\n`),
      event("e3", "completed", "Runtime process exited", { exitCode: 0 })],
  };
};
// Claude Code refusing to start, as it does for root.
const refusal = "--dangerously-skip-permissions cannot be used with root/sudo privileges";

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
  // The second turn takes appended input, then asks to run a command under
  // the number that input was sent with (the app server counts its own).
  turns: [{}, {
    on: {
      "turn/start": [
        { id: "$id", result: { turn: { id: "$turn" } } },
        { method: "turn/started", params: { threadId: "$thread", turn: { id: "$turn" } } },
      ],
      "turn/steer": [
        { id: "$id", result: { turnId: "$turn" } },
        { id: "$id", method: "item/commandExecution/requestApproval", params: { threadId: "$thread", turnId: "$turn", command: "make release" } },
      ],
    },
  }],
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
  const home = new AgentHome({
    claude: fake_agents.claude, codex: fake_agents.codex, sleeper: { script: "#!/bin/sh\nsleep 600\n" },
    // Five lines a second apart, then it ends once the test has seen them stream.
    counter: { script: "#!/bin/sh\nfor step in 1 2 3 4 5; do echo \"step $step of 5\"; sleep 1; done\nuntil [ -e counted ]; do sleep 0.2; done\n" },
    "claude-root": { script: `#!/bin/sh\necho '${refusal}' >&2\nexit 1\n` },
    loud: { script: "#!/bin/sh\nprintf 'ran again with a prompt of %s bytes\\n' \"$(printf %s \"$1\" | wc -c)\"\n" },
    // Pi holding steering input it cannot clear, and Pi retrying a failed model request twice.
    "pi-steer": { script: `#!/bin/sh\nFAKE_SCENARIO=conversation FAKE_CLEAR_QUEUE=unknown exec '${fake_agents.pi}' "$@"\n` },
    "pi-retry": { script: `#!/bin/sh\nFAKE_SCENARIO=retries FAKE_RETRIES=2 exec '${fake_agents.pi}' "$@"\n` },
  });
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
        runtimes: [runtime("claude", "Claude Code", "claude"), runtime("codex", "Codex", "codex"), runtime("sleeper", "Sleeper", "generic", ["{prompt}"]),
          runtime("counter", "Counter", "generic", ["{prompt}"]), runtime("claude-root", "Claude Code", "claude"), loud_runtime,
          runtime("pi-steer", "Pi", "pi"), runtime("pi-retry", "Pi", "pi")],
        models: [], defaultRuntime: "claude", maxParallel: 6, language: "en",
      },
      tasks: [solo("notes", "Release notes", "claude", home.work), solo("wait", "Long job", "sleeper", home.work), solo("ask", "Ask for access", "codex", home.work),
        crew(home.work), solo("refused", "Refused start", "claude-root", home.work), loud(home.work),
        solo("steered", "Steered Pi", "pi-steer", home.work), solo("retried", "Retrying Pi", "pi-retry", home.work)],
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
    const going_since = Date.now();
    assert.equal(waiting.placeholder, "Write your next instruction; send it when this run finishes…");
    await driver.keys(send_box, "Then tidy up");
    const blocked = await driver.wait_for(`const button = document.querySelector(".send-button");
      return document.querySelector("textarea.send-text").value === "Then tidy up" && { disabled: button.disabled, title: button.title,
        reason: document.querySelector(".send-reason")?.textContent, quiet: document.querySelector(".run-feedback-quiet") };`, "the typed text");
    // The run's "last event … ago" note belongs only to a run quiet for 15 s; a slow machine may get there while typing.
    const quiet_allowed = Date.now() - going_since >= 14_000;
    assert.deepEqual({ ...blocked, quiet: quiet_allowed ? null : blocked.quiet },
      { disabled: true, title: "This runtime does not support messages during a run", reason: "This runtime does not support messages during a run", quiet: null });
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

  test("an approval numbered like the input appended before it is shown and answered", async () => {
    await send("Ship it");
    await driver.wait_for(`return document.querySelector(".send-button")?.textContent === "Append message";`, "the running turn taking messages", 30000);
    await driver.keys(send_box, "and tag it");
    await driver.click_text(".send-footer button", "Append message");
    const title = await driver.wait_for(`return document.querySelector(".approval-card .approval-title")?.textContent;`, "the command's approval card", 30000);
    assert.equal(title, "make release");
    await driver.click(".approval-card .approval-options button.primary");
    await driver.wait_for(`return document.querySelector(".approval-card") === null && document.querySelector(".run-feedback .run-view") !== null;`,
      "the command allowed and the turn ended", 30000);
    const sent = readFileSync(codex_log, "utf8").split("\n").filter(Boolean).map((line) => JSON.parse(line));
    const steer = sent.find((line) => line.method === "turn/steer");
    assert.deepEqual(sent.filter((line) => line.id === steer.id && line.method === undefined).map((line) => line.result), [{ decision: "accept" }]);
  });

  test("a team run: whose approvals, the agent's lines, a follow-up to all once, the stopped member named", async () => {
    await open_task("crew");
    // In a short window, where the two cards do not both fit.
    const rect = `${driver.session}/window/rect`;
    const size = await driver.request("GET", rect);
    await driver.request("POST", rect, { width: 1100, height: 700 });
    await driver.wait_for(`return innerHeight < 720;`, "the window at 1100x700");
    await send("ask:1;hold");
    const rows = `return Object.fromEntries([...document.querySelectorAll(".activity-row")]
      .map((row) => [row.querySelector(".activity-role").textContent, row.querySelector(".activity-label").textContent]));`;
    const cards = `return [...document.querySelectorAll(".approval-card .approval-member")].map((line) => line.textContent).sort();`;
    assert.deepEqual(await driver.wait_for(`${cards.replace(/^return /, "const shown = ")} return shown.length === 2 && shown;`, "both approval cards", 30000),
      ["Claude Code · Reviewer · Awaiting approval", "Claude Code · Writer · Awaiting approval"]);
    const waiting = await driver.run(rows);
    assert.deepEqual([waiting.Writer, waiting.Reviewer], ["Waiting for tool permission", "Waiting for tool permission"]);
    // A screen reader hears of them wherever the focus is (the send box here), through a status.
    assert.match(await driver.run(`return [...document.querySelectorAll("[role=status]")].map((each) => each.textContent)
      .find((text) => text.includes("Awaiting approval"));`), /^Claude Code · (Writer|Reviewer) · Awaiting approval: Bash$/m);
    // The sidebar's dot says the task runs in words and by its halo, not by its colour alone.
    assert.deepEqual(await driver.run(`const dot = document.querySelector('.recent-task[data-task-id="crew"] .run-dot');
      return [dot.getAttribute("aria-label"), getComputedStyle(dot).boxShadow !== "none"];`), ["Running", true]);
    // The cards' buttons read alike; each is described by whose request it is and what it asks.
    assert.deepEqual(await driver.run(`return [...document.querySelectorAll(".approval-card .approval-options button.primary")]
      .map((button) => button.getAttribute("aria-describedby")?.split(" ").map((id) => document.getElementById(id)?.textContent).join(" ")).sort();`),
    ["Claude Code · Reviewer · Awaiting approval Bash", "Claude Code · Writer · Awaiting approval Bash"]);
    // The first card, the one to answer first, stands nearest the send box: with the list at its least height it
    // shows its question's end and its buttons, not the last card's.
    assert.deepEqual(await driver.run(`const list = document.querySelector(".approval-list").getBoundingClientRect();
      const [first, second] = [...document.querySelectorAll(".approval-card")].map((card) => card.getBoundingClientRect());
      const buttons = document.querySelector(".approval-card .approval-options").getBoundingClientRect();
      return [buttons.top >= list.top && buttons.bottom <= list.bottom, second.bottom <= first.top];`),
    [true, true]);
    // Neither the window nor the pane scrolls as a whole: the conversation, the member editor and the
    // approvals give way and scroll within their shares, and the send box stays at the foot in sight,
    // in the member sessions too.
    const fits = `const panel = document.querySelector(".pane-panel");
      const send = document.querySelector(".send-area").getBoundingClientRect();
      return [document.scrollingElement.scrollHeight <= innerHeight, panel.scrollHeight <= panel.clientHeight, send.top >= 0 && send.bottom <= innerHeight];`;
    // The member editor's share shows the chosen member's runtime, model and effort whole above its fold.
    const member_editor = `${cut_selects}
      const editor = document.querySelector(".member-editor");
      const fold = editor.getBoundingClientRect().bottom;
      return { cut: cut_selects(editor), folded: [...editor.querySelectorAll(".member-controls select")]
        .filter((select) => select.getBoundingClientRect().bottom > fold + 1).map((select) => select.labels[0]?.textContent) };`;
    for (const tab of ["Member sessions", "Task conversation"]) {
      await driver.click_text("[role=tab]", tab);
      await driver.wait_value(fits, [true, true, true], `the ${tab} tab within a 1100x700 window`);
      if (tab === "Member sessions") assert.deepEqual(await driver.run(member_editor), { cut: [], folded: [] });
    }
    await driver.request("POST", rect, { width: size.width, height: size.height });
    await driver.wait_for(`return innerHeight > 720;`, "the window at its size again");
    await driver.click_text("[role=tab]", "Member sessions");
    assert.deepEqual(await driver.wait_for(`return document.querySelector(".member-editor") && (() => { ${member_editor} })();`,
      "the member editor"), { cut: [], folded: [] });
    await driver.click_text("[role=tab]", "Task conversation");

    // The counter's lines as lines, while it prints them and once it ended.
    const counted = `const group = [...document.querySelectorAll(".message-group[data-role=assistant]")]
        .find((each) => each.querySelector(".message-heading strong")?.textContent === "Counter");
      const row = [...document.querySelectorAll(".activity-row")].find((each) => each.querySelector(".activity-role").textContent === "Counter");
      return group && row && { phase: row.dataset.phase, lines: group.querySelector(".markdown-message").innerText.split("\\n").filter((line) => line.trim() !== "") };`;
    const streaming = await driver.wait_for(`${counted.replace("return group", "const shown = group")}
      return shown && shown.phase !== "completed" && shown.lines.length >= 2 && shown;`, "the counter's first lines", 30000);
    assert.deepEqual(streaming.lines, streaming.lines.map((_line, index) => `step ${index + 1} of 5`));
    // The approvals' buttons stay put while the reply above them grows: one
    // that moved between a press and its release would lose the click.
    const button_top = `for (let frame = 0; frame < 3; frame += 1) await new Promise((done) => requestAnimationFrame(done));
      return Math.round(document.querySelector(".approval-card .approval-options button.primary").getBoundingClientRect().top);`;
    const top_before = await driver.run(button_top);
    await driver.wait_for(`${counted.replace("return group", "const shown = group")}
      return shown && shown.lines.length >= args[0];`, "the counter's next line", 30000, Math.min(streaming.lines.length + 1, 5));
    assert.equal(await driver.run(button_top), top_before);
    writeFileSync(join(home.work, "counted"), "");
    // Answered from the keyboard, the person goes on at the next request, then at the send box.
    for (const [left, landing] of [[1, ".approval-card .approval-options button:first-child"], [0, ".send-area .send-text"]]) {
      await driver.run(`document.querySelector(".approval-card .approval-options button.primary").focus();`);
      await driver.press(ENTER);
      await driver.wait_for(`return document.querySelectorAll(".approval-card").length === args[0];`, "the approval answered", 30000, left);
      await driver.wait_for(`return document.activeElement?.matches(args[0]);`, `the focus on ${landing} after the answer`, 10000, landing);
    }
    // A settled reply's last text is drawn at its text's pace, a moment after its member shows completed.
    const ended = await driver.wait_for(`${counted.replace("return group", "const shown = group")}
      return shown?.phase === "completed" && shown.lines.length >= 5 && shown;`, "the counter ended with its last line", 30000);
    assert.deepEqual(ended.lines, ["step 1 of 5", "step 2 of 5", "step 3 of 5", "step 4 of 5", "step 5 of 5"]);

    // The follow-up to both running members shows once.
    await driver.wait_for(`return document.querySelector(".send-button")?.textContent === "Queue follow-up message";`, "the members taking follow-ups", 30000);
    await send("hold");
    await driver.wait_for(ready_and_saved, "the follow-up saved", 30000);
    assert.deepEqual(await driver.run(`return [...document.querySelectorAll(".message-group[data-role=user] .user-message-text")].map((text) => text.textContent);`),
      ["ask:1;hold", "hold"]);

    // The writer alone is stopped; the reviewer completes after it.
    const summary = (await driver.call("load_workspace_summary")).ok;
    const run_id = summary.tasks.find((task) => task.id === "crew").runs.at(-1).id;
    assert.deepEqual(await driver.call("stop_run", { runId: run_id, memberId: "writer" }), { ok: null });
    await driver.wait_for(`${rows.replace(/^return /, "const shown = ")} return shown.Writer === "Stopped";`, "the writer stopped", 30000);
    await send("release");
    const line = await driver.wait_for(`const line = document.querySelector(".run-feedback");
      return line?.querySelector(".run-view") && line.querySelector(".run-feedback-label").textContent;`, "the run ended", 30000);
    assert.equal(line, "Stopped · Writer");
    assert.deepEqual(await driver.run(rows), { Writer: "Stopped", Reviewer: "Run complete", Counter: "Run complete" });
    // The recipients are radio buttons: an arrow key moves from all members to the first member and
    // chooses it, whose choices show each model's effort whole; the other arrow goes back.
    await driver.click(".recipient-trigger");
    await driver.keys('.recipient-choices [aria-checked="true"]', KEY.RIGHT);
    assert.deepEqual(await driver.wait_for(`${cut_selects} const menu = document.querySelector(".recipient-menu");
      return menu?.querySelector(".recipient-model") && [document.activeElement.textContent, cut_selects(menu)];`, "the writer's choices"),
    ["Writer", []]);
    await driver.keys('.recipient-choices [aria-checked="true"]', KEY.LEFT);
    await driver.wait_for(`return document.querySelector(".recipient-all") !== null;`, "all members again");
    await driver.keys(".recipient-menu", KEY.ESCAPE);
  });

  test("an agent that exits at once shows why in its row and the run line", async () => {
    await open_task("refused");
    await send("Write the notes");
    const shown = await driver.wait_for(`const line = document.querySelector(".run-feedback");
      return line?.dataset.phase === "failed" && [line.querySelector(".run-feedback-summary")?.textContent, document.querySelector(".activity-row .activity-summary")?.textContent];`,
    "the failure", 30000);
    for (const text of shown) assert.ok(text?.includes(refusal), JSON.stringify(shown));
    // The run line shows the failure and the agent's standard error one a line, as the row does.
    const lines = await driver.run(`return [".activity-row .activity-failure", ".run-feedback .run-feedback-failure"].map((css) => {
      const failure = document.querySelector(css);
      return Math.round(failure.getBoundingClientRect().height / parseFloat(getComputedStyle(failure).lineHeight));
    });`);
    assert.deepEqual(lines, [2, 2]);
    // However little the conversation holds, the workbench fills the page
    // area, also after the window is resized either way: the card reaches the
    // page's foot and the send area the card's.
    const fills = `const bottom = (css) => document.querySelector(css).getBoundingClientRect().bottom;
      const card = bottom(".page-content") - bottom(".workspace-workbench"), send = bottom(".workspace-workbench") - bottom(".send-area");
      return card >= 0 && card <= 40 && send >= 0 && send <= 40 || { card, send };`;
    const rect = `${driver.session}/window/rect`;
    const { width, height } = await driver.request("GET", rect);
    try {
      for (const size of [{ width: 1100, height: 800 }, { width: 1536, height: 960 }]) {
        await driver.request("POST", rect, size);
        await driver.wait_value(fills, true, `the workbench filling a ${size.width}x${size.height} window`);
      }
    } finally {
      await driver.request("POST", rect, { width, height });
    }
  });

  test("a steered Pi that was stopped answers the next instruction, and one that retries completes with the reply it recovered", async () => {
    const replies = `return [...document.querySelectorAll(".message-group[data-role=assistant] .markdown-message")].map((reply) => reply.textContent);`;
    await open_task("steered");
    await send("hold on");
    await driver.wait_for(`return document.querySelector(".run-feedback .run-stop") !== null;`, "the Pi run going", 30000);
    // Pi takes messages once it has said so, a moment after its run starts.
    await driver.wait_for(`return document.querySelector(".send-button")?.textContent === "Append message";`, "the Pi run taking messages", 30000);
    await send("stale steering");
    await driver.click(".run-feedback .run-stop");
    await driver.wait_value(phase, "stopped", "the Pi run stopped", 30000);
    await send("new instruction");
    const answered = await driver.wait_for(`const texts = (() => { ${replies} })(); return texts.length > 0 && texts;`, "Pi's answer", 30000);
    assert.deepEqual(answered, ["answer to: new instruction"]);

    await open_task("retried");
    await send("Fix it");
    await driver.wait_value(phase, "completed", "the retried Pi run completed", 30000);
    assert.deepEqual(await driver.run(replies), ["Recovered after a retry: Fix it"]);
    // Stored once the page's save of the finished run is through.
    let stored = [];
    for (const until = Date.now() + 30000; Date.now() < until; await new Promise((resolve) => setTimeout(resolve, 250))) {
      stored = (await driver.call("load_workspace_summary")).ok.tasks.find((task) => task.id === "retried").messages;
      if (stored.some((message) => message.text === "Recovered after a retry: Fix it")) break;
    }
    assert.deepEqual(stored.map((message) => [message.role, message.text]), [["user", "Fix it"], ["assistant", "Recovered after a retry: Fix it"]]);
  });

  test("a task whose agent once printed 10 MB in one line runs again, its prompt within the launch argument limit", async () => {
    await open_task("loud");
    await send("Once more");
    const again = await driver.wait_for(`const groups = [...document.querySelectorAll(".message-group[data-role=assistant]")];
      return groups.find((group) => group.textContent.includes("ran again"))?.textContent
        ?? document.querySelector(".run-feedback[data-phase=failed] .run-feedback-summary")?.textContent;`, "the second run's reply", 60000);
    const [, bytes] = again.match(/ran again with a prompt of (\d+) bytes/) ?? assert.fail(again);
    assert.ok(Number(bytes) < 128 * 1024, bytes);
    // The workbench's log out of sight tells a screen reader of the command-line agent's reply and of its end.
    assert.deepEqual(await driver.wait_for(`const lines = [...document.querySelectorAll('[role=log][aria-label="Run updates"] p')].map((line) => line.textContent);
      return lines.includes("Loud output: Completed") && lines.filter((line) => line.startsWith("Loud output"));`, "the run's end told", 30000),
    [`Loud output replied: ${again.match(/ran again with a prompt of \d+ bytes/)[0]}`, "Loud output: Completed"]);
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

  // Last: the settings page replaces the workbench, and with it the drafts the tests above keep.
  test("Claude Code refusing root says what to change in Veltrane, and leads to that runtime's settings", async () => {
    await open_task("refused");
    const advice = await driver.wait_for(`return document.querySelector(".run-feedback-advice")?.textContent;`, "the advice", 30000);
    assert.equal(advice, "Claude Code refuses “Bypass all tool approvals” while Veltrane runs as root. "
      + "Choose another tool approval mode for Claude Code in Settings.Open runtime settings");
    await driver.click(".run-feedback-settings");
    await driver.wait_for(`const page = document.querySelector(".settings-page");
      return page?.dataset.category === "runtimes" && page.dataset.runtimeId === "claude-root";`, "the runtime's settings", 30000);
  });
});
