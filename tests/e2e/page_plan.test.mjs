// A plan run from the plan panel in the real window, on three fake generic
// agents found on PATH. Stopped while A and B run, the plan cannot be started
// again until both are retried. Then A and B have no dependencies and run at
// the same time; B ends while A still works, the task still reads "Running"
// and the toolbar's "Stop run" stops A although B's run is the latest; once A is retried both wait in
// "Awaiting review"; confirming both starts C, whose prompt carries both
// outputs. Closed while C awaits review and reopened, the plan says it was
// stopped, and confirming C completes it. B's member then leaves the team, and
// a step added after it runs.
import { after, describe, test } from "node:test";
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { mkdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { AgentHome, launch_app, ready_and_saved } from "./support/app.mjs";
import { KEY } from "./support/webdriver.mjs";

const created = "2026-01-01T00:00:00.000Z";
const names = ["a", "b", "c"];

// An agent that writes down its prompt and when it ran, and answers. A and B
// each work until the other has started as well (at most 30 s), so on a slow
// machine a late start still overlaps when they were started together; while
// the file "hold" (or "hold-" + its name) is there they work until stopped.
function agent_script(logs, name) {
  const partner = { a: "b", b: "a" }[name];
  const wait = partner === undefined ? "sleep 1"
    : `for i in $(seq 1 300); do [ -e '${logs}/${partner}.started' ] && break; sleep 0.1; done; sleep 1`;
  return `#!/bin/sh
printf 'start %s\\n' "$(date +%s%N)" >> '${logs}/${name}.log'
touch '${logs}/${name}.started'
printf '%s\\n' "$1" > '${logs}/${name}.prompt'
while [ -e '${logs}/hold' ] || [ -e '${logs}/hold-${name}' ]; do sleep 0.1; done
${wait}
echo "Step work of ${name}"
printf 'end %s\\n' "$(date +%s%N)" >> '${logs}/${name}.log'
`;
}

// When the agent's last run started and ended (undefined while it has not).
function times(logs, name) {
  const lines = readFileSync(join(logs, `${name}.log`), "utf8").split("\n").filter(Boolean);
  const at = (word) => {
    const line = lines.findLast((each) => each.startsWith(word));
    return line === undefined ? undefined : Number(BigInt(line.split(" ")[1]) / 1_000_000n);
  };
  const start = at("start");
  const end = at("end");
  return { start, end: end !== undefined && end >= start ? end : undefined };
}

function stored_task(home, id) {
  const database = join(home.app_dir, "workspace.sqlite3");
  const read = spawnSync("sqlite3", ["-cmd", ".timeout 10000", database, `SELECT json FROM tasks WHERE id = '${id}';`], { encoding: "utf8" });
  assert.equal(read.status, 0, read.stderr);
  return JSON.parse(read.stdout);
}

const step = (id, title, member, dependsOn = []) => ({
  id, title, instructions: `Do ${title}`, kind: "agent", memberIds: [member], dependsOn, expectedOutput: `${title} report`,
  failurePolicy: "halt", status: "pending",
});

describe("a plan in the window application", () => {
  const home = new AgentHome();
  after(() => home.remove());

  test("a stopped plan waits for its failed steps to be retried; A and B run together, C waits for both confirmed and gets their outputs; reopened, the plan completes", async () => {
    const logs = join(home.path, "logs");
    mkdirSync(logs);
    for (const name of names) home.add_agent(`agent-${name}`, { script: agent_script(logs, name) });
    const runtimes = names.map((name) => ({
      id: `agent-${name}`, name: `Agent ${name}`, executable: `agent-${name}`, adapter: "generic", enabled: true, args: ["{prompt}"], defaultModel: "",
    }));
    const members = names.map((name) => ({ id: `member-${name}`, name: `Agent ${name}`, role: `Role ${name}`, runtimeId: `agent-${name}`, modelId: "" }));
    home.seed({
      version: 2, goals: [], agents: [], settings: { runtimes, models: [], maxParallel: 3, language: "en" },
      tasks: [{
        id: "planned", title: "Planned work", directory: home.work, workingDirectories: [home.work], mode: "team", members, createdAt: created,
        messages: [], runs: [], events: [],
        plan: [step("A", "Alpha", "member-a"), step("B", "Beta", "member-b"), step("C", "Gamma", "member-c", ["A", "B"])],
      }],
      activeTaskId: "planned",
      onboarding: { version: 1, completedAt: created, outcome: "manual", managedRuntimes: [] },
    });
    const env = { LANG: "en_US.UTF-8" };
    let app = await launch_app({ home, page: "tasks", env });
    const driver = () => app.driver;
    const click_button = (scope, text) => driver().click_text(`${scope} button`, text);
    const statuses = `return [...document.querySelectorAll(".plan-step .step-status")].map((status) => status.textContent).join(",");`;
    const statuses_are = (shown, what, limit) => driver().wait_value(statuses, shown, what, limit);
    const confirm = async (position, output) => {
      await driver().keys(`.plan-step:nth-child(${position}) .step-confirm input`, output);
      await click_button(`.plan-step:nth-child(${position}) .step-confirm`, "Confirm");
    };
    const open_plan = async () => {
      await driver().wait_for(ready_and_saved, "the workspace loaded", 30000);
      await click_button(".pane-tabs", "Tasks & orchestration");
      await click_button(".operations-tabs", "Run plan");
    };
    try {
      await open_plan();
      // Each step's badge stands apart from its title.
      const gaps = await driver().run(`return [...document.querySelectorAll(".plan-step")].map((step) =>
        Math.round(step.querySelector(".step-status").getBoundingClientRect().left - step.querySelector(".step-title").getBoundingClientRect().right));`);
      assert.ok(gaps.length === 3 && gaps.every((gap) => gap >= 6), `gaps between titles and badges: ${gaps}`);
      // Stopped while A and B run, both fail; starting again is refused with
      // the steps to retry, and the plan does not run with nothing to start.
      writeFileSync(join(logs, "hold"), "");
      await click_button(".plan-header", "Start plan");
      await statuses_are("Running,Running,Pending", "A and B running", 60000);
      await click_button(".plan-header", "Stop plan");
      await statuses_are("Failed / stopped,Failed / stopped,Pending", "A and B stopped", 60000);
      await click_button(".plan-header", "Start plan");
      await driver().wait_value(`return document.querySelector(".inline-error")?.textContent.includes("Retry the failed steps first: Alpha, Beta") ?? false;`,
        true, "the refusal naming both steps");
      assert.deepEqual(await driver().run(`return [...document.querySelectorAll(".plan-header button")].map((button) => button.textContent);`),
        ["Step", "Start plan"]);
      // A step stopped before its agent began has left no mark.
      for (const name of ["hold", "a.started", "b.started"]) rmSync(join(logs, name), { force: true });
      await click_button(".plan-step:nth-child(1)", "Retry step");
      await click_button(".plan-step:nth-child(2)", "Retry step");
      await statuses_are("Pending,Pending,Pending", "A and B retried");
      // A works on while B runs and ends: B's run, the latest, is over, and
      // the toolbar still offers to stop A's.
      writeFileSync(join(logs, "hold-a"), "");
      await click_button(".plan-header", "Start plan");
      await statuses_are("Running,Awaiting review,Pending", "B awaiting review while A works on", 60000);
      const [a, b] = [times(logs, "a"), times(logs, "b")];
      assert.ok(a.start < b.end && a.end === undefined, `A ${JSON.stringify(a)} still running when B ${JSON.stringify(b)} ended`);
      assert.equal(await driver().run(`return document.querySelector(".task-header .status-badge").textContent;`), "Running");
      await click_button(".task-toolbar", "Stop run");
      await statuses_are("Failed / stopped,Awaiting review,Pending", "A stopped from the toolbar", 60000);
      rmSync(join(logs, "hold-a"));
      await click_button(".plan-step:nth-child(1)", "Retry step");
      await statuses_are("Pending,Awaiting review,Pending", "A retried");
      await click_button(".plan-header", "Start plan");

      await statuses_are("Awaiting review,Awaiting review,Pending", "A and B awaiting review", 60000);

      await confirm(1, "Alpha output");
      await confirm(2, "Beta output");
      await statuses_are("Confirmed,Confirmed,Awaiting review", "C awaiting review", 60000);
      const prompt = readFileSync(join(logs, "c.prompt"), "utf8");
      assert.ok(prompt.includes("Previous step results: Alpha: Alpha output\nBeta: Beta output"), prompt);

      // Closed while C awaits review: reopening stops the plan and says so
      // once; confirming C completes it all the same.
      await driver().wait_for(ready_and_saved, "the plan saved", 30000);
      await app.close();
      app = await launch_app({ home, page: "tasks", env });
      await open_plan();
      await driver().wait_value(`return document.querySelector(".plan-stopped-on-load")?.textContent ?? null;`,
        "This plan was stopped when the app reopened.Dismiss", "the note that reopening stopped the plan");
      await confirm(3, "Gamma output");
      await driver().wait_value(`return document.querySelector(".plan-stopped-on-load") === null;`, true, "the note gone with the plan completed");
      await driver().wait_for(ready_and_saved, "the plan saved", 30000);
      const deadline = Date.now() + 30000;
      while (stored_task(home, "planned").orchestration !== "completed" && Date.now() < deadline) await new Promise((done) => setTimeout(done, 250));
      assert.equal(stored_task(home, "planned").orchestration, "completed");

      // B's member leaves the team: the plan goes on with a step added for A's.
      await click_button(".pane-tabs", "Member sessions");
      await driver().click('.member-rows button[aria-label="Remove member Role b"]');
      await driver().wait_value(`return document.querySelectorAll(".member-rows li").length;`, 2, "member b removed");
      await open_plan();
      await driver().click(".plan-panel .add-step");
      await driver().keys(".add-step-dialog input[name=title]", "Delta" + KEY.ENTER);
      await statuses_are("Confirmed,Confirmed,Confirmed,Pending", "Delta added beside Beta, whose member left");
      await click_button(".plan-header", "Start plan");
      await statuses_are("Confirmed,Confirmed,Confirmed,Awaiting review", "Delta run", 60000);
    } finally {
      await app.close();
    }
  });
});
