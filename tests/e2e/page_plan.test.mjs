// A plan run from the plan panel in the real window, on three fake generic
// agents found on PATH that take 3 s each: A and B have no dependencies and
// run at the same time, then wait in "Awaiting review"; confirming both starts
// C, whose prompt carries both outputs; confirming C completes the plan.
import { after, describe, test } from "node:test";
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { mkdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { AgentHome, launch_app, ready_and_saved } from "./support/app.mjs";

const created = "2026-01-01T00:00:00.000Z";
const names = ["a", "b", "c"];

// An agent that writes down its prompt and when it ran, and answers. A and B
// each work until the other has started as well (at most 30 s), so on a slow
// machine a late start still overlaps when they were started together.
function agent_script(logs, name) {
  const partner = { a: "b", b: "a" }[name];
  const wait = partner === undefined ? "sleep 1"
    : `for i in $(seq 1 300); do [ -e '${logs}/${partner}.started' ] && break; sleep 0.1; done; sleep 1`;
  return `#!/bin/sh
printf 'start %s\\n' "$(date +%s%N)" >> '${logs}/${name}.log'
touch '${logs}/${name}.started'
printf '%s\\n' "$1" > '${logs}/${name}.prompt'
${wait}
echo "Step work of ${name}"
printf 'end %s\\n' "$(date +%s%N)" >> '${logs}/${name}.log'
`;
}

function times(logs, name) {
  const lines = readFileSync(join(logs, `${name}.log`), "utf8").split("\n").filter(Boolean);
  const at = (word) => Number(BigInt(lines.find((line) => line.startsWith(word)).split(" ")[1]) / 1_000_000n);
  return { start: at("start"), end: at("end") };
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

  test("A and B run together, C waits for both confirmed and gets their outputs, and the plan completes", async () => {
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
    const app = await launch_app({ home, page: "tasks", env: { LANG: "en_US.UTF-8" } });
    const { driver } = app;
    const click_button = (scope, text) => driver.click_text(`${scope} button`, text);
    const statuses = `return [...document.querySelectorAll(".plan-step .step-status")].map((status) => status.textContent).join(",");`;
    const confirm = async (position, output) => {
      await driver.keys(`.plan-step:nth-child(${position}) .step-confirm input`, output);
      await click_button(`.plan-step:nth-child(${position}) .step-confirm`, "Confirm");
    };
    try {
      await driver.wait_for(ready_and_saved, "the workspace loaded", 30000);
      await click_button(".pane-tabs", "Tasks & orchestration");
      await click_button(".operations-tabs", "Run plan");
      await click_button(".plan-header", "Start plan");

      await driver.wait_for(`${statuses.replace("return ", "const shown = ")} return shown === "Awaiting review,Awaiting review,Pending";`,
        "A and B awaiting review", 60000);
      const [a, b] = [times(logs, "a"), times(logs, "b")];
      assert.ok(a.start < b.end && b.start < a.end, `A ${JSON.stringify(a)} and B ${JSON.stringify(b)} overlap`);

      await confirm(1, "Alpha output");
      await confirm(2, "Beta output");
      await driver.wait_for(`${statuses.replace("return ", "const shown = ")} return shown === "Confirmed,Confirmed,Awaiting review";`,
        "C awaiting review", 60000);
      const prompt = readFileSync(join(logs, "c.prompt"), "utf8");
      assert.ok(prompt.includes("Previous step results: Alpha: Alpha output\nBeta: Beta output"), prompt);

      await confirm(3, "Gamma output");
      await driver.wait_for(ready_and_saved, "the plan saved", 30000);
      const deadline = Date.now() + 30000;
      while (stored_task(home, "planned").orchestration !== "completed" && Date.now() < deadline) await new Promise((done) => setTimeout(done, 250));
      assert.equal(stored_task(home, "planned").orchestration, "completed");
    } finally {
      await app.close();
    }
  });
});
