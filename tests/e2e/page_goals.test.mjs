// Goals in the real window: a weekly review that came due while the
// application was closed is recorded once when the page loads, and never
// again after a restart; a goal without directories gets its managed one
// from the native side. And the zone rules in WebKit's own time-zone data:
// every zone agrees with Temporal there too.
import { after, describe, test } from "node:test";
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { existsSync, realpathSync } from "node:fs";
import { join } from "node:path";
import { DataHome, launch_app } from "./support/app.mjs";
import { module_script, Preview } from "./support/minibrowser.mjs";
import { eventually } from "./support/webdriver.mjs";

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
