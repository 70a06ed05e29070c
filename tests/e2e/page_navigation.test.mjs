// Navigating the real window: the sidebar's counts, the keyboard shortcuts
// reaching the page through GTK (Ctrl+K opens the palette, which finds a task
// by its title; Ctrl+, opens Settings, where Ctrl+N does nothing and the
// palette's "New task" only shows its notice) and the task list's goal chip.
import { after, describe, test } from "node:test";
import assert from "node:assert/strict";
import { DataHome, launch_app } from "./support/app.mjs";

const created = "2026-01-01T00:00:00.000Z";
const runtime = { id: "shell", name: "Shell", executable: "/bin/sh", adapter: "generic", enabled: true, args: ["-c", "{prompt}"], defaultModel: "" };
const member = { id: "m1", name: "Shell", role: "Execution", runtimeId: "shell", modelId: "" };
const onboarding = { version: 1, completedAt: created, outcome: "manual", managedRuntimes: [] };

function goal(id, title) {
  const source = { kind: "user", label: "User provided" };
  const context = { version: 1, summary: "", entries: [], createdAt: created, reason: "Established initial context", source };
  const definition = { version: 1, title, intent: "", expected: "", constraints: "", deadline: "", criteria: [], createdAt: created, reason: "Created goal" };
  return {
    id, title, intent: "", expected: "", constraints: "", deadline: "", version: 1, status: "active", criteria: [],
    definitions: [definition], currentState: context, stateHistory: [context], proposals: [], plan: [], reviews: [],
    createdAt: created, updatedAt: created,
  };
}

function task(id, title, extra = {}) {
  return { id, title, directory: "", workingDirectories: [], mode: "solo", members: [member], createdAt: created, messages: [], runs: [], events: [], ...extra };
}

const goal_one = "goal-0f0e0d0c-0b0a-4908-8706-050403020101";
const goal_two = "goal-0f0e0d0c-0b0a-4908-8706-050403020102";
const seeded = {
  version: 2,
  goals: [goal(goal_one, "Launch the docs"), goal(goal_two, "Speed up builds")],
  agents: [],
  settings: { runtimes: [runtime], models: [], language: "en", maxParallel: 3 },
  tasks: [
    task("task-demo", "Demo conversation", { demo: true }),
    task("task-docs", "Write the guide", { goalId: goal_one }),
    task("task-index", "Index the pages", { goalId: goal_one, parentTaskId: "task-docs" }),
    task("task-cache", "Cache the compiler", { goalId: goal_two }),
    task("task-chat", "Talk about docs", { goalId: goal_one, kind: "goal_assistant" }),
  ],
  activeTaskId: "task-docs",
  onboarding,
};

// Keys pressed through WebDriver's actions, which reach the page as the
// window's own key events (so a GTK accelerator would take them first).
async function press(driver, ...keys) {
  const down = keys.map((value) => ({ type: "keyDown", value }));
  const up = keys.toReversed().map((value) => ({ type: "keyUp", value }));
  await driver.request("POST", `${driver.session}/actions`, { actions: [{ type: "key", id: "keyboard", actions: [...down, ...up] }] });
  await driver.request("DELETE", `${driver.session}/actions`);
}
const CONTROL = "\uE009";

async function click(driver, selector) {
  const found = await driver.request("POST", `${driver.session}/element`, { using: "css selector", value: selector });
  await driver.request("POST", `${driver.session}/element/${Object.values(found)[0]}/click`, {});
}

async function type_into(driver, selector, text) {
  const found = await driver.request("POST", `${driver.session}/element`, { using: "css selector", value: selector });
  await driver.request("POST", `${driver.session}/element/${Object.values(found)[0]}/value`, { text });
}

const counts = `const entry = (page) => document.querySelector('.sidebar [data-page="' + page + '"] > .sidebar-count')?.textContent;
  return entry("goals") === undefined ? null : ["goals", "agents", "tasks", "running"].map(entry);`;
const page_shown = `return document.querySelector(".root-view")?.dataset.page ?? null;`;
const palette_open = `return document.querySelector(".command-palette") !== null;`;

describe("navigating the window", () => {
  const home = new DataHome();
  after(() => home.remove());

  test("counts, shortcuts, the palette and the goal filter", async () => {
    home.seed(seeded);
    const app = await launch_app({ home, env: { LANG: "en_US.UTF-8" } });
    const { driver } = app;
    try {
      await driver.request("POST", `${driver.session}/window/rect`, { width: 1440, height: 900 });
      assert.deepEqual(await driver.wait_for(counts, "the sidebar's counts"), ["2", "0", "3", "0"]);
      assert.equal(await driver.run(`return [...document.querySelectorAll(".recent-task .recent-origin")].map((line) => line.textContent).join("|");`),
        "Demo task|Launch the docs|Launch the docs|Speed up builds");
      await driver.wait_for(`return !document.querySelector(".title-command").disabled;`, "the title command to be enabled");

      // Ctrl+K opens the palette; typing finds the task by its title and Enter opens it.
      await press(driver, CONTROL, "k");
      await driver.wait_for(palette_open, "the palette");
      await type_into(driver, ".palette-search", "cache");
      assert.equal(await driver.wait_for(`const options = [...document.querySelectorAll(".command-palette [role=option]")];
        return options.length === 1 && options[0].textContent;`, "the one matching task"), "Cache the compiler");
      await press(driver, "\uE007");
      assert.equal(await driver.wait_for(`return document.querySelector(".command-palette") === null
        && document.querySelector(".recent-task[aria-current=true]")?.dataset.taskId;`, "the task opened"), "task-cache");

      // Ctrl+, opens Settings; there Ctrl+N does nothing and "New task" only shows the notice.
      await press(driver, CONTROL, ",");
      assert.equal(await driver.wait_for(`return document.querySelector(".root-view")?.dataset.page === "settings" && "settings";`, "Settings"), "settings");
      await press(driver, CONTROL, "n");
      assert.equal(await driver.run(page_shown), "settings");
      await press(driver, CONTROL, "k");
      await driver.wait_for(palette_open, "the palette on the settings page");
      assert.deepEqual(await driver.run(`return [...document.querySelectorAll(".command-palette h3")].map((group) => group.textContent);`), ["Actions"]);
      await click(driver, ".command-palette [role=option]:first-child");
      assert.equal(await driver.wait_for(`return document.querySelector(".notice-toast .notice-text")?.textContent;`, "the notice"),
        "Save or discard your Settings changes before creating a task.");
      assert.equal(await driver.run(page_shown), "settings");

      // The task list narrowed to a goal shows its chip; "Show all tasks" clears it.
      await click(driver, '.sidebar [data-page="tasks"]');
      await driver.wait_for(`return document.querySelector(".task-list-pane") !== null;`, "the task list");
      await click(driver, '.task-list-tools button[aria-label="Task filters"]');
      await driver.run(`const select = document.querySelector(".task-filter-menu select");
        const set = Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, "value").set;
        set.call(select, args[0]);
        select.dispatchEvent(new Event("change", { bubbles: true }));`, goal_one);
      const narrowed = await driver.wait_for(`const chip = document.querySelector(".goal-chip span")?.textContent;
        return chip && { chip, tasks: [...document.querySelectorAll(".task-entry-title")].map((title) => title.textContent),
          footer: document.querySelector(".task-list-footer span").textContent };`, "the goal chip");
      assert.deepEqual(narrowed, { chip: "Launch the docs", tasks: ["Write the guide", "↳ Index the pages"], footer: "2 / 4 tasks" });
      await click(driver, ".goal-chip button");
      assert.equal(await driver.wait_for(`return document.querySelector(".goal-chip") === null
        && document.querySelectorAll(".task-entry").length;`, "every task again"), 4);
    } finally {
      await app.close();
    }
  });
});
