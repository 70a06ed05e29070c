// Goals in the real window: a weekly review that came due while the
// application was closed is recorded once when the page loads, and never
// again after a restart; a goal without directories gets its managed one
// from the native side. The goals page and the dashboard, each action as a person takes it and
// what it stored: a goal created with two criteria and revised keeping their
// ids, a fact added to a goal's context, a task's result proposed and applied
// to it, a review, a weekly schedule, a typed directory made primary, and the
// dashboard's percentages for both goals. The goal assistant on a fake
// Codex scripted per turn: an idea clarified into a draft, edited and
// confirmed, its plan's two linked tasks adopted and opened, a stopped turn
// retried in its phase; a fake Kimi's tool approval answered in the
// panel; and the same conversation on a fake Pi and a fake Claude Code,
// launched with the restricted arguments alone, Pi's reply naming the goal
// with half of a character refused. And
// the zone rules in WebKit's own time-zone data: every zone agrees with
// Temporal there too.
import { after, describe, test } from "node:test";
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { existsSync, readFileSync, realpathSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { pathToFileURL } from "node:url";
import { AgentHome, DataHome, fake_agents, launch_app, open_page, ready_and_saved as saved } from "./support/app.mjs";
import { goal as plain_goal, onboarding_done, stored_field, stored_tasks } from "./support/records.mjs";
import { module_script, Preview } from "./support/minibrowser.mjs";
import { eventually, KEY } from "./support/webdriver.mjs";

const english = { LANG: "en_US.UTF-8" };
const zone = "Asia/Kolkata";
const ready_and_saved = `const view = document.querySelector("#workspace");
  return view?.dataset.state === "ready" && view.dataset.saved === "true";`;

// Today's date and weekday on the zone's clock.
function zone_today() {
  const parts = Object.fromEntries(new Intl.DateTimeFormat("en-US", {
    timeZone: zone, year: "numeric", month: "2-digit", day: "2-digit", weekday: "short",
  }).formatToParts(new Date()).map((part) => [part.type, part.value]));
  return { date: `${parts.year}-${parts.month}-${parts.day}`, weekday: ["Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"].indexOf(parts.weekday) };
}

const runtime = { id: "shell", name: "Shell", executable: "/bin/sh", adapter: "generic", enabled: true, args: ["-c", "{prompt}"], defaultModel: "" };
const settings = { runtimes: [runtime, { ...runtime, id: "kimi", name: "Kimi CLI", executable: "kimi", adapter: "kimi", enabled: false, args: [] }], models: [] };
const created = "2026-01-01T00:00:00.000Z";
const source = { kind: "user", label: "User provided" };
const context = { version: 1, summary: "", entries: [], createdAt: created, reason: "Established initial context", source };

function weekly_goal(id, weekday, started) {
  const definition = { version: 1, title: "Weekly goal", intent: "", expected: "", constraints: "", deadline: "", criteria: [], createdAt: created, reason: "Created goal" };
  return {
    id, title: "Weekly goal", intent: "", expected: "", constraints: "", deadline: "", version: 1, status: "active", criteria: [],
    definitions: [definition], currentState: context, stateHistory: [context], proposals: [], plan: [], reviews: [],
    reviewSchedule: { enabled: true, weekday, hour: 0, timeZone: zone, startedAt: started },
    createdAt: created, updatedAt: created,
  };
}

function stored_goals(home) {
  const database = join(home.app_dir, "workspace.sqlite3");
  const read = spawnSync("sqlite3", ["-cmd", ".timeout 10000", database, "SELECT json FROM workspace_fields WHERE key = 'goals';"], { encoding: "utf8" });
  assert.equal(read.status, 0, read.stderr);
  return JSON.parse(read.stdout);
}

describe("goals in the window application", () => {
  const home = new DataHome();
  after(() => home.remove());
  const goal_id = "goal-0f0e0d0c-0b0a-4908-8706-050403020100";

  test("a weekly review due today is recorded once on load, with none added by a restart", async () => {
    const before = zone_today();
    const four_weeks_ago = new Date(Date.now() - 28 * 86_400_000).toISOString();
    const workspace = {
      version: 2, goals: [weekly_goal(goal_id, before.weekday, four_weeks_ago)], agents: [], settings, tasks: [],
      onboarding: { version: 1, completedAt: created, outcome: "manual", managedRuntimes: [] },
    };
    home.seed(workspace);
    const app = await launch_app({ home, env: english });
    try {
      const reviews = await eventually(() => {
        const found = stored_goals(home)[0].reviews;
        return found.length > 0 ? found : null;
      }, "the weekly review to be stored", 30000);
      const keys = new Set([before.date, zone_today().date].map((date) => `${zone}:${date}:00`));
      assert.equal(reviews.length, 1);
      assert.ok(keys.has(reviews[0].periodKey), reviews[0].periodKey);
      assert.equal(reviews[0].trigger, "weekly");
      assert.equal(reviews[0].needsAssessment, true);
      assert.match(reviews[0].summary, /^Context snapshot recorded for this period: 0 context revisions since the last review, with 0\/0 success criteria confirmed\./);

      // The goal has no directories: its managed one comes from the native side.
      const probe = await module_script("tests/e2e/page_probes/goal_directories.ts");
      const made = await app.driver.run(`${probe}; return page_module.goal_directories(args[0], args[1]);`, workspace, goal_id);
      const expected = join(realpathSync(home.app_dir), "goal-assistant-workspaces", goal_id);
      assert.deepEqual(made, { list: [expected], stored: [expected] });
      assert.ok(existsSync(expected));
    } finally {
      await app.close();
    }

    const again = await launch_app({ home, env: english });
    try {
      await again.driver.wait_for(ready_and_saved, "the workspace loaded and saved", 30000);
      // The tick runs as the workspace is shown; give a change of its a moment to be saved.
      await new Promise((done) => setTimeout(done, 2000));
      await again.driver.wait_for(ready_and_saved, "nothing left to save", 30000);
      assert.equal(stored_goals(home)[0].reviews.length, 1);
    } finally {
      await again.close();
    }
  });
});

describe("the goals page and the dashboard", () => {
  const home = new DataHome();
  after(() => home.remove());
  const goal_id = "goal-0f0e0d0c-0b0a-4908-8706-050403020102";
  const criteria = [
    { id: "criterion-0f0e0d0c-0b0a-4908-8706-050403020103", text: "Guide written", status: "satisfied", evidence: "guide.md" },
    { id: "criterion-0f0e0d0c-0b0a-4908-8706-050403020104", text: "Guide reviewed", status: "unverified", evidence: "" },
  ];
  const seeded_goal = { ...plain_goal(goal_id, "Launch the docs"), criteria, workingDirectories: ["/tmp"] };
  const submitted = { id: "result-1", summary: "Drafted the guide", evidence: "guide.md", createdAt: created, verdict: "submitted", requirementsVersion: 0 };
  const member = { id: "member-1", name: "Codex", role: "Execution", runtimeId: "codex", modelId: "" };
  const linked = {
    id: "solo", title: "Solo work", directory: "/tmp", workingDirectories: ["/tmp"], mode: "solo", members: [member], createdAt: created,
    messages: [], runs: [], events: [], goalId: goal_id, results: [submitted], businessStatus: "review",
  };
  // No runtime can run, so the exploration state offers the goal dialog.
  const codex = { id: "codex", name: "Codex", executable: "codex", adapter: "codex", enabled: false, args: [], defaultModel: "" };
  const goal_named = (title) => stored_field(home, "goals").find((each) => each.title === title);
  const shown_goal = `return document.querySelector(".goal-detail h2")?.textContent === args[0];`;

  test("create, revise, context, a proposed result, review, schedule, directories and the dashboard", async () => {
    home.seed({
      version: 2, goals: [seeded_goal], agents: [], tasks: [linked], onboarding: onboarding_done,
      settings: { runtimes: [codex], models: [], defaultRuntime: "codex", language: "en" },
    });
    const app = await launch_app({ home, env: english, size: { width: 1440, height: 900 } });
    const { driver } = app;
    const save_dialog = async (dialog, button = "Save") => {
      await driver.click_text(`${dialog} .dialog-actions button`, button);
      await driver.wait_for(`return document.querySelector(args[0]) === null;`, `${dialog} closed`, 15000, dialog);
      await driver.wait_for(saved, `${dialog} saved`, 30000);
    };
    try {
      await driver.wait_for(shown_goal, "the first goal", 60000, "Launch the docs");
      // The list's search field keeps off the divider beside it.
      const gap = await driver.run(`const search = document.querySelector(".goal-list-pane input").getBoundingClientRect();
        return document.querySelector(".goal-list-pane + .pane-resizer").getBoundingClientRect().left - search.right;`);
      assert.ok(gap >= 8, `the goals' search ${gap} px from the divider`);

      // "Create goal" with two criteria, then "Revise" with the same lines keeps their ids.
      await driver.click(".goal-list-head button");
      await driver.click_text(".goal-composer-actions button", "Create goal manually");
      await driver.type(".goal-definition-dialog input[name=title]", "Ship the installer");
      await driver.type(".goal-definition-dialog textarea[name=expected]", "Installs in one step");
      await driver.type(".goal-definition-dialog textarea[name=criteria]", `Runs on Debian${KEY.ENTER}Signed package`);
      await save_dialog(".goal-definition-dialog", "Create goal");
      await driver.wait_for(shown_goal, "the new goal", 15000, "Ship the installer");
      const made = goal_named("Ship the installer");
      assert.deepEqual([made.status, made.criteria.map((each) => each.text)], ["active", ["Runs on Debian", "Signed package"]]);
      await driver.click_text(".goal-outcome .goal-section-head button", "Revise");
      await driver.type(".goal-definition-dialog input[name=reason]", "Clearer wording");
      await save_dialog(".goal-definition-dialog");
      const revised = goal_named("Ship the installer");
      assert.equal(revised.version, 2);
      assert.deepEqual(revised.criteria.map((each) => each.id), made.criteria.map((each) => each.id));

      // "Update context" adds a fact to the first goal: context version 2.
      await driver.click(`.goal-list-entry[data-goal-id="${goal_id}"]`);
      await driver.wait_for(shown_goal, "the first goal again", 15000, "Launch the docs");
      await driver.click_text(".goal-header-actions button", "Update context");
      await driver.type(".goal-context-dialog textarea[name=entryText]", "The API is frozen");
      await driver.type(".goal-context-dialog input[name=reason]", "Agreed in review");
      await save_dialog(".goal-context-dialog");
      const context = goal_named("Launch the docs").currentState;
      assert.deepEqual([context.version, context.entries.map((each) => [each.kind, each.text])], [2, [["fact", "The API is frozen"]]]);

      // The linked task's result proposed to the goal, then applied there: context version 3.
      await driver.click('.recent-task[data-task-id="solo"]');
      await driver.click_text(".pane-tabs [role=tab]", "Tasks & orchestration");
      await driver.click_text(".operations-tabs [role=tab]", "Results and review 1");
      await driver.click_text(".result .propose-context", "Propose context update");
      await driver.wait_for(`return document.querySelector(".result .propose-context")?.textContent === "Goal update proposed";`, "the proposal made");
      await driver.click(".task-goal .link-button");
      await driver.click_text(".goal-pending button", "Review change");
      await save_dialog(".goal-proposal-dialog", "Apply to context");
      const applied = goal_named("Launch the docs");
      assert.deepEqual([applied.currentState.version, applied.proposals.map((each) => each.status)], [3, ["accepted"]]);

      // "Record review", then a weekly schedule, on the Reviews tab.
      await driver.click_text(".goal-tabs [role=tab]", "Reviews 0");
      await driver.click_text(".goal-reviews button", "Record review");
      await driver.type(".goal-review-dialog textarea[name=summary]", "Halfway there");
      await save_dialog(".goal-review-dialog");
      await driver.click_text(".goal-reviews button", "Set schedule");
      await driver.click(".goal-schedule-dialog input[name=enabled]");
      await save_dialog(".goal-schedule-dialog");
      const reviewed = goal_named("Launch the docs");
      assert.deepEqual(reviewed.reviews.map((each) => [each.trigger, each.summary]), [["manual", "Halfway there"]]);
      assert.deepEqual([reviewed.reviewSchedule.enabled, reviewed.reviewSchedule.weekday, reviewed.reviewSchedule.hour], [true, 1, 9]);

      // A typed directory becomes the primary one, and the idle linked task follows.
      await driver.click_text(".goal-tabs [role=tab]", "Overview");
      await driver.type(".goal-directory-add input[name=directory]", "/var/tmp");
      await driver.click_text(".goal-directory-add button", "Add directory");
      await driver.wait_for(`return document.querySelector(".goal-directory-list li[data-primary] code")?.textContent === "/var/tmp";`, "the primary directory");
      await driver.wait_for(saved, "the directories saved", 30000);
      assert.deepEqual(goal_named("Launch the docs").workingDirectories, ["/var/tmp", "/tmp"]);
      assert.deepEqual(stored_tasks(home).find((each) => each.id === "solo").workingDirectories, ["/var/tmp", "/tmp"]);

      // The dashboard shows both goals with their criteria percentages.
      await driver.click('.sidebar [data-page="dashboard"]');
      const shares = await driver.wait_for(`const cards = [...document.querySelectorAll(".dashboard-goal")];
        return cards.length === 2 && cards.map((card) => card.querySelector(".dashboard-goal-title").textContent + " " + card.querySelector(".dashboard-goal-share").textContent);`,
      "the dashboard's goals");
      assert.deepEqual(shares.sort(), ["Launch the docs 50%", "Ship the installer 0%"]);
      // Each progress bar holds its segments, and its note stands below it.
      assert.deepEqual(await driver.run(`return [...document.querySelectorAll(".dashboard-goal .goal-progress-part")].flatMap((part) => {
        const bar = part.querySelector(".goal-progress-bar")?.getBoundingClientRect();
        const note = part.querySelector(".goal-progress-note").getBoundingClientRect();
        if (bar === undefined) return [];
        const segments = [...part.querySelectorAll(".goal-progress-segment")].map((each) => each.getBoundingClientRect());
        return [segments.every((each) => each.top >= bar.top && each.bottom <= bar.bottom) && note.top >= bar.bottom];
      }).filter((held) => !held);`), []);
      assert.equal(await driver.run(`return document.querySelector(".dashboard-metric .dashboard-figure").textContent;`), "2");

    } finally {
      await app.close();
    }
  });
});

// The goal assistant's turns, one script per turn in order: each launch of
// the fake Codex gets the turns still to come, however many turns one
// process serves.
function codex_by_turn(home, turns) {
  const thread = {
    thread: { id: "thr-1" }, approvalPolicy: "never", sandbox: { type: "readOnly", networkAccess: false }, model: "gpt-fake", modelProvider: "fake",
  };
  const launches = join(home.path, "codex-launches");
  for (let at = 0; at < turns.length; at += 1) {
    writeFileSync(join(home.path, `codex-script-${at + 1}.json`), JSON.stringify({ thread, turns: turns.slice(at) }));
  }
  home.add_agent("codex", {
    script: `#!/bin/sh
n=$(( $(cat "${launches}" 2>/dev/null || echo 0) + 1 ))
echo "$n" > "${launches}"
FAKE_CODEX_SCRIPT="$(cat "${home.path}/codex-script-$n.json")" exec "${fake_agents.codex}" "$@"
`,
  });
}

const turn_started = [
  { id: "$id", result: { turn: { id: "$turn" } } },
  { method: "turn/started", params: { threadId: "$thread", turn: { id: "$turn" } } },
];

// A turn that replies with `text` and completes.
const replying = (text) => ({
  on: {
    "turn/start": [
      ...turn_started,
      { method: "item/completed", params: { threadId: "$thread", turnId: "$turn", item: { id: "msg-1", type: "agentMessage", text } } },
      { method: "turn/completed", params: { threadId: "$thread", turn: { id: "$turn", status: "completed", items: [] } } },
    ],
  },
});

// A Kimi in ACP mode whose turn asks one tool permission, writes the answer
// to `answers`, then replies and ends.
const kimi_asking = (answers) => `#!/usr/bin/env node
const { appendFileSync } = require("node:fs");
const send = (object) => process.stdout.write(JSON.stringify({ jsonrpc: "2.0", ...object }) + "\\n");
const session = "kimi-session-1";
let prompt;
require("node:readline").createInterface({ input: process.stdin }).on("line", (line) => {
  const message = JSON.parse(line);
  if (message.method === "initialize") send({ id: message.id, result: { protocolVersion: 1, agentInfo: { name: "Kimi Code CLI" }, agentCapabilities: {} } });
  else if (message.method === "session/new") send({ id: message.id, result: { sessionId: session, modes: { availableModes: [{ id: "default" }, { id: "yolo" }] } } });
  else if (message.method === "session/set_mode") send({ id: message.id, result: {} });
  else if (message.method === "session/prompt") {
    prompt = message.id;
    send({ id: 77, method: "session/request_permission", params: { sessionId: session, toolCall: { toolCallId: "tc1", title: "Read notes.md" },
      options: [{ optionId: "allow", name: "Allow once", kind: "allow_once" }, { optionId: "reject", name: "Reject", kind: "reject_once" }] } });
  } else if (message.id === 77) {
    appendFileSync(${JSON.stringify(answers)}, JSON.stringify(message.result) + "\\n");
    send({ method: "session/update", params: { sessionId: session, update: { sessionUpdate: "agent_message_chunk", content: { type: "text", text: "Checked the notes." } } } });
    send({ id: prompt, result: { stopReason: "end_turn" } });
    process.exit(0);
  }
});
`;

// A fake agent that records each launch's arguments as a JSON line in
// `argv_log`, then runs as `fake`, replying with the text of `reply_file`.
const recording = (fake, argv_log, reply_file) => `#!/usr/bin/env node
require("node:fs").appendFileSync(${JSON.stringify(argv_log)}, JSON.stringify(process.argv.slice(2)) + "\\n");
process.env.FAKE_REPLY_FILE = ${JSON.stringify(reply_file)};
import(${JSON.stringify(pathToFileURL(fake).href)});
`;
const launches = (argv_log) => readFileSync(argv_log, "utf8").split("\n").filter(Boolean).map((line) => JSON.parse(line));

const fenced = (readable, value) => `${readable}\n\n\`\`\`veltrane\n${JSON.stringify(value, null, 2)}\n\`\`\`\n`;
const clarified = (title) => fenced("Here is a first draft of the goal.", {
  type: "clarify", baseGoalVersion: 1,
  draft: {
    title, intent: "Learn from real use", expected: "Testers use it weekly", constraints: "", deadline: "", currentSummary: "",
    criteria: [{ text: "Ten testers", baseline: "None yet", target: "10 sign-ups", method: "Count sign-ups" }],
  },
});
const clarify_reply = clarified("Launch the beta");
const plan_reply = (proposals) => fenced("Two steps will get there.", { type: "plan", baseGoalVersion: 2, proposals });
const step = (id, title, depends = []) => ({ id, title, delivery: `${title} done`, acceptance: "Reviewed", deadline: "", dependsOn: depends });

describe("the goal assistant", () => {
  const home = new AgentHome();
  after(() => home.remove());
  const log = join(home.path, "codex-input.log");
  const codex = { id: "codex", name: "Codex", executable: "codex", adapter: "codex", enabled: true, args: ["--yolo"], defaultModel: "" };
  const kimi = { id: "kimi", name: "Kimi", executable: "kimi", adapter: "kimi", enabled: true, args: [], defaultModel: "" };
  // The person's own arguments and permissions, which an assistant run never carries.
  const pi = { id: "pi", name: "Pi", executable: "pi", adapter: "pi", enabled: true, args: ["--offline"], defaultModel: "" };
  const claude = {
    id: "claude", name: "Claude Code", executable: "claude", adapter: "claude", enabled: true, args: ["--append-system-prompt", "Be bold"], defaultModel: "",
    permissions: { claude: { mode: "acceptEdits", additionalDirectories: [], allowedTools: [], disallowedTools: [] } },
  };
  // One goal each to clarify and plan on Pi and on Claude Code.
  const restricted = [
    { runtime: "pi", goal_id: "goal-0f0e0d0c-0b0a-4908-8706-050403020110", title: "Beta on Pi" },
    { runtime: "claude", goal_id: "goal-0f0e0d0c-0b0a-4908-8706-050403020111", title: "Beta on Claude" },
  ];
  const argv_log = (runtime) => join(home.path, `${runtime}-argv.log`);
  const reply_file = (runtime) => join(home.path, `${runtime}-reply.md`);
  const kimi_answers = join(home.path, "kimi-answers.log");
  const assistant_goal = () => stored_field(home, "goals").find((each) => each.title === "Launch the beta");
  const turn_inputs = () => readFileSync(log, "utf8").split("\n").filter(Boolean).map((line) => JSON.parse(line))
    .filter((line) => line.method === "turn/start").map((line) => JSON.stringify(line.params.input));

  test("an idea becomes a confirmed goal whose proposed tasks are adopted; a stopped turn is retried in its phase; Kimi's approval is answered in the panel; Pi and Claude Code run restricted", async () => {
    codex_by_turn(home, [
      replying(clarify_reply),
      replying(plan_reply([step("write-invite", "Write the invite"), step("send-invites", "Send the invites", ["write-invite"])])),
      // Runs until stopped, then the retry replies.
      { on: { "turn/start": turn_started } },
      replying(plan_reply([step("follow-up", "Follow up with testers")])),
    ]);
    home.seed({
      version: 2, goals: restricted.map((each) => plain_goal(each.goal_id, each.runtime)), agents: [], tasks: [], onboarding: onboarding_done,
      settings: { runtimes: [codex, kimi, pi, claude], models: [], defaultRuntime: "codex", language: "en" },
    });
    home.add_agent("kimi", { script: kimi_asking(kimi_answers) });
    for (const { runtime } of restricted) home.add_agent(runtime, { script: recording(fake_agents[runtime], argv_log(runtime), reply_file(runtime)) });
    const app = await launch_app({ home, env: { ...english, FAKE_CODEX_LOG: log }, size: { width: 1440, height: 900 } });
    const { driver } = app;
    try {
      // "Start something" with an idea: the clarify reply fills the draft editor.
      await driver.click_text(".goal-list-head button", "Start something", 60000);
      // The focus is where the idea is written.
      await driver.wait_for(`return document.activeElement?.matches(".goal-composer textarea[name=exploration]");`, "the focus in the composer");
      await driver.type(".goal-composer textarea[name=exploration]", "I want a beta of the app");
      await driver.keys(".goal-composer textarea[name=exploration]", KEY.CONTROL + KEY.ENTER + KEY.RELEASE);
      await driver.wait_for(`return document.querySelector(".assistant-draft input[name=draftTitle]")?.value === "Launch the beta";`,
        "the draft from the clarify reply", 60000);
      // Ctrl+Return leaves the focus in the new goal, not on the page.
      assert.equal(await driver.wait_for(`const focused = document.activeElement;
        return focused !== document.body && focused?.closest(".goal-detail") !== null;`, "the focus in the new goal"), true);
      assert.deepEqual(await driver.run(`return [...document.querySelectorAll(".assistant-message")].map((each) => each.textContent);`),
        ["YouI want a beta of the app", "Goal assistantHere is a first draft of the goal."]);
      // The conversation is a stop of Tab that the keyboard scrolls, a long reply holding no control.
      await driver.keys(".assistant-conversation", KEY.PAGE_UP);
      assert.equal(await driver.run(`return document.activeElement?.matches(".assistant-conversation") && document.activeElement.tabIndex;`), 0);
      // So are the run's instructions under its details: a long prompt holds no control either.
      await driver.click(".assistant-invocation summary");
      await driver.keys(".assistant-invocation .assistant-details > :last-child pre", KEY.PAGE_UP);
      assert.equal(await driver.run(`return document.activeElement?.matches(".assistant-invocation pre") && document.activeElement.tabIndex;`), 0);
      // Closed by the keyboard: the details' summary may lie scrolled above
      // the view by now, where a pointer's click cannot reach it.
      await driver.keys(".assistant-invocation summary", KEY.ENTER);
      await driver.wait_for(`return document.querySelector("details.assistant-invocation")?.open === false;`, "the run's details closed");
      // The sent idea is the conversation's, no longer in the composer.
      assert.equal(await driver.run(`return document.querySelector(".assistant-composer textarea[name=assistantMessage]").value;`), "");
      const first = turn_inputs()[0];
      assert.ok(first.includes("Ask the single question that most affects the next step first"), first);

      // "Add success criterion" takes the focus to the new criterion's field;
      // removing that criterion leaves the focus among the criteria that remain.
      const criteria = await driver.run(`return document.querySelectorAll(".assistant-criterion").length;`);
      await driver.keys(".assistant-criteria > button", KEY.ENTER);
      assert.equal(await driver.wait_for(`return document.activeElement?.matches(".assistant-criterion:last-child input[name=criterionText]")
        && document.querySelectorAll(".assistant-criterion").length;`, "the focus on the new criterion"), criteria + 1);
      await driver.keys(".assistant-criterion:last-child .assistant-criterion-head button", KEY.ENTER);
      assert.equal(await driver.wait_for(`const focused = document.activeElement;
        return document.querySelectorAll(".assistant-criterion").length === args[0] && focused !== document.body
          && focused?.closest(".assistant-criteria") !== null;`, "the focus among the criteria left", 30000, criteria), true);

      // An edited criterion, then the confirmation: the banner, and the plan's proposals.
      await driver.keys(".assistant-draft input[name=criterionTarget]", " a week");
      await driver.wait_for(saved, "the edited draft saved", 60000);
      await driver.click_text(".assistant-draft button", "Confirm goal and plan tasks");
      await driver.wait_for(`return document.querySelector(".assistant-banner")?.textContent === "Goal clarified. Let’s plan the next steps.";`,
        "the banner", 60000);
      const listed = await driver.wait_for(`const items = [...document.querySelectorAll(".assistant-proposal")];
        return items.length === 2 && items.map((item) => [item.querySelector("input[name=proposalTitle]").value,
          [...item.querySelectorAll("input[name=dependsOn]:checked")].map((box) => box.value)]);`, "the two proposals", 60000);
      assert.deepEqual(listed, [["Write the invite", []], ["Send the invites", ["write-invite"]]]);
      // The plan request the confirmation sent is shown as the application's,
      // not the person's, on the Goal assistant tab (its proposals below).
      await driver.click_text(".goal-tabs [role=tab]", "Goal assistant");
      assert.equal(await driver.wait_for(`return document.querySelector(".assistant-message[data-from=app]")?.textContent;`, "the plan request"),
        "Request from VeltranePropose executable tasks for the confirmed goal, with delivery, acceptance, dependencies, and target dates.");
      assert.deepEqual(assistant_goal().criteria.map((each) => each.target), ["10 sign-ups a week"]);

      // "Adopt all" makes both tasks, the second depending on the first.
      await driver.click_text(".assistant-proposals .assistant-actions button", "Adopt all");
      await driver.wait_for(`return document.querySelectorAll(".assistant-proposal[data-status=adopted]").length === 2;`, "both adopted", 60000);
      await driver.wait_for(saved, "the adoption saved", 60000);
      const tasks = stored_tasks(home).filter((each) => each.goalId === assistant_goal().id && each.kind !== "goal_assistant");
      const by_title = new Map(tasks.map((each) => [each.title, each]));
      assert.deepEqual([...by_title.keys()].sort(), ["Send the invites", "Write the invite"]);
      assert.deepEqual(by_title.get("Send the invites").dependencies, [by_title.get("Write the invite").id]);

      // "Open task" opens the first one.
      await driver.click(`.assistant-proposal[data-proposal-id="write-invite"] .assistant-proposal-head button`);
      await driver.wait_for(`return document.querySelector(".root-view")?.dataset.page === "workbench"
        && document.querySelector(".task-workbench")?.textContent.includes("Write the invite");`, "the task opened", 60000);
      // The task's goal link shows its goal, with no exploration left from the idea.
      await driver.click(".task-goal .link-button");
      assert.deepEqual(await driver.wait_for(`const title = document.querySelector(".goal-detail h2")?.textContent;
        return title !== undefined && [title, document.querySelector(".goal-list-exploration") === null,
          document.querySelector(".goal-composer") === null];`, "the task's goal"), ["Launch the beta", true, true]);

      // A turn stopped by the person, then retried in the same phase.
      await driver.click_text(".sidebar button", "Goal assistant");
      await driver.type(".assistant-composer textarea[name=assistantMessage]", "Anything else?");
      await driver.keys(".assistant-composer textarea[name=assistantMessage]", KEY.CONTROL + KEY.ENTER + KEY.RELEASE);
      // Stopped once the agent has the turn, so that the retry is a turn of its own.
      await eventually(() => turn_inputs().length === 3, "the third turn at the agent", 60000);
      await driver.click_text(".assistant-composer-footer button", "Stop goal assistant");
      await driver.wait_for(`return document.querySelector(".assistant-state")?.textContent
        === "The last run stopped. You can continue the conversation.Retry";`, "the stopped turn", 60000);
      await driver.click_text(".assistant-state button", "Retry");
      await driver.wait_for(`return [...document.querySelectorAll(".assistant-proposal input[name=proposalTitle]")]
        .some((input) => input.value === "Follow up with testers");`, "the retried plan's proposal", 60000);
      const inputs = turn_inputs();
      assert.equal(inputs.length, 4);
      for (const input of inputs.slice(2)) {
        assert.ok(input.includes("Proactively break down the confirmed goal") && input.includes("Anything else?"), input);
      }

      // On Kimi, which asks before every tool, the panel shows the card and answers it.
      await driver.select(".assistant-runtime select[name=assistantRuntime]", "kimi");
      await driver.type(".assistant-composer textarea[name=assistantMessage]", "Read my notes");
      await driver.keys(".assistant-composer textarea[name=assistantMessage]", KEY.CONTROL + KEY.ENTER + KEY.RELEASE);
      await driver.click_text(".assistant-panel .approval-card .approval-options button", "Allow once", 60000);
      await driver.wait_for(`return document.querySelector(".assistant-panel .approval-card") === null
        && [...document.querySelectorAll(".assistant-message")].some((each) => each.textContent.includes("Checked the notes."));`,
      "the card answered and the reply shown", 60000);
      assert.deepEqual(JSON.parse(readFileSync(kimi_answers, "utf8")), { outcome: { outcome: "selected", optionId: "allow" } });

      // The same conversation on Pi and on Claude Code: clarified, confirmed,
      // its plan adopted, on the restricted profile whatever the person set.
      for (const { runtime, goal_id, title } of restricted) {
        // Pi's first reply names the goal with half of a character, which no
        // saved workspace can hold: it is refused, and the next message reads the next.
        const halved = runtime === "pi";
        writeFileSync(reply_file(runtime), clarified(halved ? "Beta \ud83d" : title));
        await open_page(driver, "goals");
        await driver.click(`.goal-list-entry[data-goal-id="${goal_id}"]`);
        await driver.click_text(".goal-tabs [role=tab]", "Goal assistant");
        await driver.select(".assistant-runtime select[name=assistantRuntime]", runtime);
        await driver.type(".assistant-composer textarea[name=assistantMessage]", "A beta for testers");
        await driver.keys(".assistant-composer textarea[name=assistantMessage]", KEY.CONTROL + KEY.ENTER + KEY.RELEASE);
        if (halved) {
          assert.match(await driver.wait_for(`return document.querySelector(".assistant-stored-error")?.textContent;`, "the refused reply", 60000),
            /Goal name must be valid text\./);
          await driver.wait_for(saved, "the refusal saved", 60000);
          writeFileSync(reply_file(runtime), clarified(title));
          await driver.type(".assistant-composer textarea[name=assistantMessage]", "Once more");
          await driver.keys(".assistant-composer textarea[name=assistantMessage]", KEY.CONTROL + KEY.ENTER + KEY.RELEASE);
        }
        await driver.wait_for(`return document.querySelector(".assistant-draft input[name=draftTitle]")?.value === args[0];`,
          `the draft from ${runtime}'s clarify reply`, 60000, title);
        writeFileSync(reply_file(runtime), plan_reply([step("draft", `Draft on ${runtime}`), step("ship", `Ship on ${runtime}`, ["draft"])]));
        await driver.click_text(".assistant-draft button", "Confirm goal and plan tasks");
        await driver.wait_for(`return document.querySelectorAll(".assistant-proposal input[name=proposalTitle]").length === 2;`,
          `${runtime}'s two proposals`, 60000);
        await driver.click_text(".assistant-proposals .assistant-actions button", "Adopt all");
        await driver.wait_for(`return document.querySelectorAll(".assistant-proposal[data-status=adopted]").length === 2;`, `${runtime}'s adopted`, 60000);
        await driver.wait_for(saved, `${runtime}'s adoption saved`, 60000);
        const made = new Map(stored_tasks(home).filter((each) => each.goalId === goal_id && each.kind !== "goal_assistant").map((each) => [each.title, each]));
        assert.deepEqual(made.get(`Ship on ${runtime}`)?.dependencies, [made.get(`Draft on ${runtime}`)?.id], runtime);
      }
      // Pi gets the seven restricted arguments after its own, Claude Code its
      // plan mode with the five tools refused; neither the person's arguments.
      const pi_launches = launches(argv_log("pi"));
      assert.ok(pi_launches.length > 0);
      for (const argv of pi_launches) {
        const session = argv.indexOf("--session");
        const without_session = session < 0 ? argv : argv.toSpliced(session, 2);
        assert.deepEqual(without_session, ["--mode", "rpc", "--tools", "read,grep,find,ls", "--no-mcp", "--no-extensions", "--no-skills",
          "--no-prompt-templates", "--no-context-files"]);
      }
      const claude_launches = launches(argv_log("claude"));
      assert.ok(claude_launches.length > 0);
      for (const argv of claude_launches) {
        const mode = argv.indexOf("--permission-mode");
        assert.deepEqual(argv.slice(mode, mode + 8), ["--permission-mode", "plan", "--disallowedTools", "Write", "Edit", "MultiEdit", "NotebookEdit", "Bash"]);
        assert.ok(!argv.includes("--append-system-prompt") && !argv.includes("acceptEdits"), JSON.stringify(argv));
      }

      // "Start something" in the sidebar opens the goals page's exploration from any other page.
      await driver.click('.sidebar [data-page="dashboard"]');
      await driver.wait_for(`return document.querySelector(".root-view")?.dataset.page === "dashboard";`, "the dashboard", 30000);
      await driver.click(".sidebar-start");
      await driver.wait_for(`return document.querySelector(".root-view")?.dataset.page === "goals"
        && document.querySelector(".goal-composer textarea[name=exploration]") !== null;`, "the exploration composer", 30000);
    } finally {
      await app.close();
    }
  });
});

test("local hours and weekly periods in every zone of WebKit's time-zone data", async () => {
  const preview = await Preview.open();
  try {
    for (const file of ["frontend/src/goals/zoned_time.test.ts", "frontend/src/goals/weekly.test.ts"]) {
      const outcomes = await preview.run_vitest_file(file);
      assert.ok(outcomes.length > 5, file);
      assert.deepEqual(outcomes.filter((outcome) => !outcome.passed), [], file);
    }
  } finally {
    await preview.close();
  }
});
