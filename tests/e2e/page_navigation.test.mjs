// Navigating the real window, which opens on the goals page (on a first run
// on the setup page, whose keys do nothing: its scan finds the fake Codex and
// Claude Code on PATH and imports them, or "Set up later" leaves the default
// runtimes disabled and a scan that found nothing offers the runtime settings
// with the first-time guide, and either way the next start opens on goals): the sidebar's
// counts, the keyboard shortcuts reaching the page through GTK (Ctrl+K opens
// the palette, which finds a task by its title; Ctrl+, opens Settings, where
// Ctrl+N does nothing and the palette's "New task" only shows its notice) and
// the task list's goal chip; a large workspace's "Loading goals…" and the
// setup page's "Back to workbench" once set-up is done; the title bar's
// button, the runtimes and recent tasks of the sidebar, a task's way to its
// goal, the task list's search and status filter, and the panes dragged and
// moved by keys.
// And runs with the fake Claude Code on PATH (a message or a plan step's
// title tells it what to do): the running page lists a held run, sent from
// the send box or a plan step's, with its elapsed time and its latest activity
// as the run streams output, stops it and opens its trace, and the system
// notifications that runs and an accepted result raise reach a stand-in
// notification server on the test's session bus (one that reads a body as
// markup, so the task's title reaches it escaped), the web view's permission
// asked at most once.
import { after, describe, test } from "node:test";
import assert from "node:assert/strict";
import { spawn, spawnSync } from "node:child_process";
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { createInterface } from "node:readline";
import { AgentHome, DataHome, fake_agents, launch_app, ready_and_saved } from "./support/app.mjs";
import { created, goal, onboarding_done, stored_field } from "./support/records.mjs";
import { KEY, eventually } from "./support/webdriver.mjs";

const runtime = { id: "shell", name: "Shell", executable: "/bin/sh", adapter: "generic", enabled: true, args: ["-c", "{prompt}"], defaultModel: "" };
const member = { id: "m1", name: "Shell", role: "Execution", runtimeId: "shell", modelId: "" };
const onboarding = onboarding_done;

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

const { CONTROL, ENTER } = KEY;

// The text of the element that holds the focus when it matches args[0]; never the body.
const focused_heading = `const focused = document.activeElement;
  return focused !== document.body && focused?.matches(args[0]) && focused.textContent;`;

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
      assert.deepEqual(await driver.wait_for(counts, "the sidebar's counts", 60000), ["2", "0", "3", "0"]);
      assert.equal(await driver.run(page_shown), "goals");
      assert.equal(await driver.run(`return [...document.querySelectorAll(".recent-task .recent-origin")].map((line) => line.textContent).join("|");`),
        "Demo task|Launch the docs|Launch the docs|Speed up builds");
      await driver.wait_for(`return !document.querySelector(".title-command").disabled;`, "the title command to be enabled");

      // Ctrl+K opens the palette; typing finds the task by its title and Enter opens it.
      await driver.press(CONTROL, "k");
      await driver.wait_for(palette_open, "the palette");
      await driver.keys(".palette-search", "cache");
      assert.equal(await driver.wait_for(`const options = [...document.querySelectorAll(".command-palette [role=option]")];
        return options.length === 1 && options[0].textContent;`, "the one matching task"), "Cache the compiler");
      await driver.press(ENTER);
      assert.equal(await driver.wait_for(`return document.querySelector(".command-palette") === null
        && document.querySelector(".recent-task[aria-current=true]")?.dataset.taskId;`, "the task opened"), "task-cache");
      // The task chosen takes the focus to its heading.
      assert.equal(await driver.wait_for(focused_heading, "the focus on the task's heading", 30000, ".task-title"), "Cache the compiler");

      // Ctrl+, opens Settings; there Ctrl+N does nothing and "New task" only shows the notice.
      // Pressed on a button of the workbench that Settings replaces, it leaves the focus on Settings' heading.
      await driver.press(KEY.TAB);
      assert.equal(await driver.run(`return document.activeElement?.closest(".task-header button") !== null;`), true);
      await driver.press(CONTROL, ",");
      assert.equal(await driver.wait_for(`return document.querySelector(".root-view")?.dataset.page === "settings" && "settings";`, "Settings"), "settings");
      assert.equal(await driver.wait_for(focused_heading, "the focus on Settings' heading", 30000, "h1"), "Settings");
      await driver.press(CONTROL, "n");
      assert.equal(await driver.run(page_shown), "settings");
      await driver.press(CONTROL, "k");
      await driver.wait_for(palette_open, "the palette on the settings page");
      assert.deepEqual(await driver.run(`return [...document.querySelectorAll(".command-palette h3")].map((group) => group.textContent);`), ["Actions"]);
      await driver.click(".command-palette [role=option]:first-child");
      assert.equal(await driver.wait_for(`return document.querySelector(".notice-toast .notice-text")?.textContent;`, "the notice"),
        "Save or discard your Settings changes before creating a task.");
      assert.equal(await driver.run(page_shown), "settings");

      // The task list narrowed to a goal shows its chip; "Show all tasks" clears it.
      await driver.click('.sidebar [data-page="tasks"]');
      await driver.wait_for(`return document.querySelector(".task-list-pane") !== null;`, "the task list");
      await driver.click('.task-list-tools button[aria-label="Task filters"]');
      await driver.select(".task-filter-menu select", goal_one);
      const narrowed = await driver.wait_for(`const chip = document.querySelector(".goal-chip span")?.textContent;
        return chip && { chip, tasks: [...document.querySelectorAll(".task-entry-title")].map((title) => title.textContent),
          footer: document.querySelector(".task-list-footer span").textContent };`, "the goal chip");
      assert.deepEqual(narrowed, { chip: "Launch the docs", tasks: ["Write the guide", "↳ Index the pages"], footer: "2 / 4 tasks" });
      await driver.click(".goal-chip button");
      assert.equal(await driver.wait_for(`return document.querySelector(".goal-chip") === null
        && document.querySelectorAll(".task-entry").length;`, "every task again"), 4);
      // Return on a task opens its workbench with the focus on its heading.
      await driver.keys('.task-entry[data-task-id="task-docs"]', ENTER);
      assert.equal(await driver.wait_for(focused_heading, "the focus on the opened task's heading", 30000, ".task-title"), "Write the guide");
    } finally {
      await app.close();
    }
  });
});

// Fake Codex and Claude Code that only tell their version, as the scan asks.
const version_only = (line) => ({ script: `#!/bin/sh\nif [ "$1" = "--version" ]; then echo "${line}"; exit 0; fi\nexit 1\n` });

// A stored workspace field, read from the database itself.
function stored(home, key) {
  const database = join(home.app_dir, "workspace.sqlite3");
  const read = spawnSync("sqlite3", ["-cmd", ".timeout 10000", database, `SELECT json FROM workspace_fields WHERE key = '${key}';`], { encoding: "utf8" });
  assert.equal(read.status, 0, read.stderr);
  return JSON.parse(read.stdout);
}

const setup_shown = `const root = document.querySelector(".root-view");
  return root?.dataset.page === "setup" && !root.querySelector('.sidebar [data-page="goals"]').disabled
    && root.querySelector(".setup-page h1") !== null
    && [root.querySelector(".setup-page h1").textContent, document.querySelector(".title-command").disabled,
      document.querySelector(".title-command-label").textContent];`;

describe("a first run", () => {
  test("scans the machine on the setup page, where the shortcuts do nothing, and imports what it found", async () => {
    // Only the two fakes on PATH, and a home of their own: no other tool, no real configuration.
    const home = new AgentHome({ codex: version_only("codex-cli 0.99.0"), claude: version_only("2.1.0 (Claude Code)") });
    const fixture_home = join(home.path, "home");
    mkdirSync(fixture_home);
    const env = { LANG: "en_US.UTF-8", HOME: fixture_home, PATH: `${home.bin}:/usr/bin:/bin` };
    try {
      // A window too short for every row of the scan.
      let app = await launch_app({ home, env, size: { width: 1100, height: 700 } });
      try {
        const { driver } = app;
        assert.deepEqual(await driver.wait_for(setup_shown, "the setup page", 30000),
          ["Connect your Agent runtimes", true, "Veltrane / Local environment scan"]);
        // A keyboard starts at the setup's first action, not on the page's body.
        await driver.wait_for(`return document.activeElement?.matches(".setup-page button");`, "the focus on the setup's first action");
        await driver.press(CONTROL, "k");
        await driver.press(CONTROL, "n");
        await driver.press(CONTROL, ",");
        assert.deepEqual(await driver.run(`return [document.querySelector(".root-view").dataset.page, document.querySelector(".command-palette")];`),
          ["setup", null]);
        const rows = await driver.wait_for(`if (document.querySelector(".setup-summary")?.dataset.state !== "done") return null;
          return [...document.querySelectorAll(".setup-runtime")].map((row) => [row.dataset.runtimeId, row.querySelector(".ui-badge").textContent]);`,
        "the scan's runtimes", 30000);
        assert.deepEqual(rows, [["codex", "Found"], ["claude", "Found"], ["traex", "Not found"], ["deepseek-harness", "Not found"],
          ["kimi", "Not found"], ["pi", "Not found"]]);
        // "Rescan" pressed from the keyboard keeps the focus through the scan it starts.
        await driver.run(`const summary = document.querySelector(".setup-summary");
          window.rescan_states = [];
          new MutationObserver(() => window.rescan_states.push(summary.dataset.state)).observe(summary, { attributes: true });
          document.querySelector(".setup-rescan").focus();`);
        await driver.keys(".setup-rescan", KEY.ENTER);
        assert.deepEqual(await driver.wait_for(`return window.rescan_states.at(-1) === "done"
          && [window.rescan_states.includes("scanning"), document.activeElement?.className];`, "the rescan done", 30000),
        [true, "ui-button setup-rescan"]);
        // Each row holds its text; the list scrolls instead.
        assert.deepEqual(await driver.run(`const list = document.querySelector(".setup-runtimes");
          return [list.scrollHeight > list.clientHeight, [...list.querySelectorAll(".setup-runtime")].filter((row) => {
            const [outer, inner] = [row, row.querySelector(".setup-runtime-show")].map((element) => element.getBoundingClientRect());
            return inner.top < outer.top || inner.bottom > outer.bottom;
          }).map((row) => row.dataset.runtimeId)];`), [true, []]);
        assert.equal(await driver.run(`return document.querySelector(".setup-import").textContent;`), "Import selected (2) and continue");
        await driver.click(".setup-import");
        await driver.wait_for(`return document.querySelector(".root-view")?.dataset.page === "goals";`, "the goals page");
        await driver.wait_for(ready_and_saved, "the import saved", 30000);
      } finally {
        await app.close();
      }
      const settings = stored(home, "settings");
      const enabled = settings.runtimes.filter((runtime) => runtime.enabled).map((runtime) => [runtime.id, runtime.executable]);
      assert.deepEqual(enabled, [["codex", join(home.bin, "codex")], ["claude", join(home.bin, "claude")]]);
      assert.equal(settings.defaultRuntime, "codex");
      const onboarding_record = stored(home, "onboarding");
      assert.equal(onboarding_record.outcome, "imported");
      assert.deepEqual(onboarding_record.lastScan.runtimes.map((runtime) => [runtime.id, runtime.probe.found, runtime.probe.version]),
        [["codex", true, "codex-cli 0.99.0"], ["claude", true, "2.1.0 (Claude Code)"], ["traex", false, ""],
          ["deepseek-harness", false, ""], ["kimi", false, ""], ["pi", false, ""]]);

      // Set up once: the next start opens on the goals page.
      app = await launch_app({ home, env });
      try {
        await app.driver.wait_for(`const root = document.querySelector(".root-view");
          return root && !root.querySelector('.sidebar [data-page="goals"]').disabled && root.dataset.page === "goals"
            && document.querySelector("#workspace")?.dataset.state === "ready";`, "the goals page", 30000);
        assert.equal(await app.driver.run(`return document.querySelector(".setup-page");`), null);
        await app.driver.wait_for(`return document.activeElement === document.querySelector(".sidebar-entry");`, "the focus on the sidebar's first entry");
      } finally {
        await app.close();
      }
    } finally {
      home.remove();
    }
  });

  test("\"Set up later\" stores its deferral and leaves the default runtimes disabled", async () => {
    const home = new DataHome();
    const app = await launch_app({ home, env: { LANG: "en_US.UTF-8" } });
    const { driver } = app;
    try {
      assert.deepEqual(await driver.wait_for(setup_shown, "the setup page", 30000),
        ["Connect your Agent runtimes", true, "Veltrane / Local environment scan"]);
      await driver.click(".setup-later");
      await driver.wait_for(`return document.querySelector(".root-view").dataset.page === "goals";`, "the goals page");
      await driver.wait_for(ready_and_saved, "the deferral saved", 30000);
      const [summary] = home.commands([{ cmd: "load_workspace_summary", args: {} }]);
      assert.equal(summary.ok.onboarding.outcome, "deferred");
      assert.deepEqual([summary.ok.settings.runtimes.filter((runtime) => runtime.enabled), summary.ok.settings.defaultRuntime], [[], ""]);

      // With no default runtime, a new Agent starts on the first one, marked
      // disabled, and can be created with a name alone.
      await driver.click('.sidebar [data-page="agents"]');
      await driver.click_text(".agents-page button", "Create your first Agent", 30000);
      await driver.type(".new-agent-dialog input[name=name]", "Planner");
      assert.deepEqual(await driver.wait_for(`const select = document.querySelector(".new-agent-dialog select[name=runtime]");
        return select && [select.value, select.selectedOptions[0]?.textContent,
          document.querySelector(".new-agent-dialog button[type=submit]").disabled];`, "the New Agent dialog"), ["codex", "Codex · Disabled", false]);
      await driver.click(".new-agent-dialog button[type=submit]");
      await driver.wait_for(`return document.querySelector(".new-agent-dialog") === null;`, "the new Agent");
      await driver.wait_for(ready_and_saved, "the new Agent saved", 30000);
      assert.deepEqual(stored_field(home, "agents").map((agent) => [agent.name, agent.runtimeId]), [["Planner", "codex"]]);

      // Back on the setup page, a scan that found nothing offers the runtime
      // settings by hand, which open with the first-time guide.
      assert.equal(await driver.run(open_setup), true);
      await driver.wait_for(`return document.querySelector(".setup-summary")?.dataset.state === "done"
        && document.querySelector(".setup-configure:not(:disabled)") !== null;`, "the scan's end", 30000);
      await driver.click(".setup-configure");
      assert.equal(await driver.wait_for(`return document.querySelector(".root-view").dataset.page === "settings"
        && document.querySelector(".settings-guide h2")?.textContent;`, "the setup guide"), "First-time setup guide");
      await driver.wait_for(ready_and_saved, "the choice saved", 30000);
      assert.equal(home.commands([{ cmd: "load_workspace_summary", args: {} }])[0].ok.onboarding.outcome, "manual");
      await driver.click('.settings-guide button[aria-label="Close guide"]');
      await driver.wait_for(`return document.querySelector(".settings-guide") === null;`, "the guide closed");
    } finally {
      await app.close();
      home.remove();
    }
  });
});

// A workspace large enough that its loading can be watched from the start:
// 400 tasks of 20 messages each.
const large = {
  ...seeded,
  tasks: Array.from({ length: 400 }, (_, index) => task(`task-${index}`, `Task ${index}`, {
    messages: Array.from({ length: 20 }, (_, number) => ({ id: `message-${index}-${number}`, role: "user", text: `Note ${number} `.repeat(20), createdAt: created })),
  })),
  activeTaskId: "task-0",
};

// Records each loading text the page shows from now on; gives the workspace's state now.
const watch_loading = `window.loading_texts = [];
  const note = () => {
    const text = document.querySelector("#workspace .loading")?.textContent;
    if (text && window.loading_texts.at(-1) !== text) window.loading_texts.push(text);
  };
  note();
  new MutationObserver(note).observe(document.documentElement, { childList: true, subtree: true, characterData: true });
  return document.querySelector("#workspace")?.dataset.state ?? "not shown";`;

// Nothing in the window opens the setup page once set-up is done until the
// runtime settings offer a rescan, so the sidebar's own page opener is asked.
const open_setup = `const sidebar = document.querySelector(".sidebar");
  const key = Object.keys(sidebar).find((name) => name.startsWith("__reactFiber$"));
  for (let fiber = sidebar[key]; fiber; fiber = fiber.return) {
    if (typeof fiber.memoizedProps?.onOpenPage === "function") return fiber.memoizedProps.onOpenPage("setup") ?? true;
  }
  return false;`;

describe("a large workspace", () => {
  const home = new DataHome();
  after(() => home.remove());

  test("shows \"Loading goals…\" until it is loaded; the setup page's \"Back to workbench\" then returns to the goals page", async () => {
    home.seed(large);
    const app = await launch_app({ home, env: { LANG: "en_US.UTF-8" } });
    const { driver } = app;
    try {
      assert.notEqual(await driver.run(watch_loading), "ready", "the workspace loaded before the page could be watched");
      await driver.wait_for(ready_and_saved, "the workspace loaded", 60000);
      assert.deepEqual(await driver.run(`return window.loading_texts;`), ["Loading goals…"]);
      assert.equal(await driver.run(page_shown), "goals");

      assert.equal(await driver.run(open_setup), true);
      assert.deepEqual(await driver.wait_for(`const root = document.querySelector(".root-view");
        return root.dataset.page === "setup" && [root.querySelector(".setup-page h1").textContent,
          root.querySelector(".setup-later").textContent, document.querySelector(".title-command-label").textContent];`, "the setup page"),
      ["Discover local runtimes and models", "Back to workbench", "Veltrane / Local environment scan"]);
      await driver.click(".setup-later");
      await driver.wait_for(`return document.querySelector(".root-view").dataset.page === "goals";`, "the goals page");
      await driver.wait_for(ready_and_saved, "everything saved", 30000);
      assert.deepEqual(stored_field(home, "onboarding"), onboarding);
    } finally {
      await app.close();
    }
  });
});

const kimi = { id: "kimi", name: "Kimi CLI", executable: "kimi", adapter: "kimi", enabled: false, args: [], defaultModel: "" };
// Behind the four tasks, more than the list shows at once: it holds only
// those in and near its view.
const batch = Array.from({ length: 80 }, (_, n) => task(`task-batch-${n}`, `Batch step ${n}`, n % 10 === 3 ? { deadline: "2026-03-01" } : {}));
const with_statuses = {
  ...seeded,
  settings: { ...seeded.settings, runtimes: [runtime, kimi] },
  tasks: [...seeded.tasks, ...batch].map((each) => ({ ...each, businessStatus: each.id === "task-cache" ? "done" : "in_progress" })),
};

// The task list's titles once there are `args[0]` of them.
const titles = `const shown = [...document.querySelectorAll(".task-entry-title")].map((title) => title.textContent);
  return shown.length === args[0] && shown;`;
// The task list's entries in the document, how many of them are in its
// view, and whether each is below the last.
const entries_shown = `const view = document.querySelector(".task-list-scroll").getBoundingClientRect();
  const shown = [...document.querySelectorAll(".task-entry")].map((entry) => [entry.dataset.taskId, entry.getBoundingClientRect()]);
  return { count: shown.length, ids: shown.map(([id]) => id),
    in_view: shown.filter(([, rect]) => rect.bottom > view.top && rect.top < view.bottom).length,
    stacked: shown.every(([, rect], index) => index === 0 || rect.top >= shown[index - 1][1].bottom - 0.5) };`;
// A pane's width once it is `args[1]` pixels.
const width_is = `return Math.round(document.querySelector(args[0]).getBoundingClientRect().width) === args[1] && args[1];`;
const placeholder = `const shown = document.querySelector(".root-view[data-page=goals] .goal-detail");
  return shown && shown.dataset.goalId + "/" + shown.dataset.tab;`;

describe("the sidebar, the title bar and the task list", () => {
  const home = new DataHome();
  after(() => home.remove());

  test("runtimes, recent tasks, a task's goal, search, status and panes", async () => {
    home.seed(with_statuses);
    const app = await launch_app({ home, env: { LANG: "en_US.UTF-8" } });
    const { driver } = app;
    try {
      await driver.request("POST", `${driver.session}/window/rect`, { width: 1440, height: 900 });
      await driver.wait_for(counts, "the sidebar's counts", 60000);

      // The title bar's button opens the palette; Escape closes it.
      await driver.click(".title-command");
      await driver.wait_for(palette_open, "the palette from the title bar");
      await driver.press(KEY.ESCAPE);
      await driver.wait_for(`return document.querySelector(".command-palette") === null;`, "the palette closed");

      // The runtimes list says which runtime needs setup; choosing one opens Settings.
      await driver.click('.sidebar-footer button[aria-label="Expand runtimes and models"]');
      assert.deepEqual(await driver.wait_for(`const rows = [...document.querySelectorAll(".sidebar-runtime")];
        return rows.length > 0 && rows.map((row) => [...row.children].slice(-2).map((part) => part.textContent).join(": "));`, "the runtimes"),
        ["Shell: Enabled", "Kimi CLI: Needs setup"]);
      await driver.click(".sidebar-runtimes li:nth-child(2) .sidebar-runtime");
      assert.equal(await driver.wait_for(`return document.querySelector(".root-view").dataset.page === "settings"
        && document.querySelector(".settings-page")?.dataset.runtimeId;`, "Settings at the runtime"), "kimi");
      assert.equal(await driver.run(`return document.querySelector('.sidebar-footer [aria-expanded]').getAttribute("aria-label");`),
        "Collapse runtimes and models");

      // A recent task opens its workbench; its goal link opens that goal on its overview.
      await driver.click('.recent-task[data-task-id="task-cache"]');
      assert.equal(await driver.wait_for(`return document.querySelector(".root-view").dataset.page === "workbench"
        && document.querySelector(".task-title")?.textContent;`, "the recent task"), "Cache the compiler");
      assert.equal(await driver.run(`return document.querySelector(".recent-task[aria-current=true]").dataset.taskId;`), "task-cache");
      await driver.click(".task-goal .link-button");
      assert.equal(await driver.wait_for(placeholder, "the task's goal"), `${goal_two}/overview`);

      // The task list: search by title, then the status filter, then "Clear filters".
      await driver.click('.sidebar [data-page="tasks"]');
      await driver.keys('.task-list-tools input[type="search"]', "  THE ");
      assert.deepEqual(await driver.wait_for(titles, "the search", 15000, 3),
        ["Write the guide", "↳ Index the pages", "Cache the compiler"]);
      await driver.click('.task-list-tools button[aria-label="Task filters"]');
      await driver.select(".task-filter-menu .task-filter-status select", "done");
      assert.deepEqual(await driver.wait_for(titles, "the status filter", 15000, 1),
        ["Cache the compiler"]);
      assert.equal(await driver.run(`return document.querySelector(".task-list-footer span").textContent;`), "1 / 84 tasks");
      await driver.click_text(".task-list-footer button", "Clear filters");
      assert.equal(await driver.wait_for(`return document.querySelector(".task-list-footer span").textContent === "84 / 84 tasks"
        && document.querySelector('.task-list-tools input[type="search"]').value === "";`, "every task again"), true);
      // Scrolled to its end, the list shows its last entries, each below the
      // last (one with a deadline taller), and the first no longer; the last
      // opens from the keyboard.
      const top = await driver.run(entries_shown);
      assert.ok(top.count < 84 && top.in_view > 5 && top.stacked && top.ids[0] === "task-demo", JSON.stringify(top));
      await driver.run(`const scroller = document.querySelector(".task-list-scroll");
        scroller.scrollTop = scroller.scrollHeight;`);
      const end = await driver.wait_for(`const shown = (() => { ${entries_shown} })();
        return shown.ids.at(-1) === "task-batch-79" && shown;`, "the list's end");
      assert.ok(end.count < 84 && end.in_view > 5 && end.stacked && !end.ids.includes("task-demo"), JSON.stringify(end));
      await driver.keys('.task-entry[data-task-id="task-batch-79"]', ENTER);
      assert.equal(await driver.wait_for(`return document.querySelector(".root-view").dataset.page === "workbench"
        && document.querySelector(".task-title")?.textContent;`, "the last task"), "Batch step 79");
      await driver.click('.sidebar [data-page="tasks"]');

      // The sidebar dragged wider stops at its maximum; the task list's
      // separator moves by keys and stops at its minimum.
      assert.equal(await driver.run(width_is, ".sidebar", 224), 224);
      const handle = await driver.element('.pane-resizer[aria-label="Resize sidebar"]');
      const drag = (by) => driver.request("POST", `${driver.session}/actions`, { actions: [{ type: "pointer", id: "mouse", parameters: { pointerType: "mouse" }, actions: [
        { type: "pointerMove", origin: { "element-6066-11e4-a52e-4f735466cecf": handle }, x: 0, y: 0 },
        { type: "pointerDown", button: 0 },
        { type: "pointerMove", origin: "pointer", x: by, y: 0, duration: 100 },
        { type: "pointerUp", button: 0 },
      ] }] });
      await drag(100);
      assert.equal(await driver.wait_for(width_is, "the sidebar dragged", 15000, ".sidebar", 324), 324);
      await drag(300);
      assert.equal(await driver.wait_for(width_is, "the sidebar at its maximum", 15000, ".sidebar", 420), 420);
      await driver.request("DELETE", `${driver.session}/actions`);
      await driver.click('.pane-resizer[aria-label="Task list"]');
      for (let step = 0; step < 10; step += 1) await driver.press(KEY.LEFT);
      assert.equal(await driver.wait_for(width_is, "the task list at its minimum", 15000, ".task-list-pane", 180), 180);
    } finally {
      await app.close();
    }
  });
});

// The stand-in server, announcing `capabilities`: every Notify it receives, as {title, body}.
async function notification_server(capabilities) {
  const server = spawn(process.env.VELTRANE_FAKE_NOTIFICATIONS, capabilities, { stdio: ["ignore", "pipe", "inherit"] });
  const received = [];
  let ready;
  const owned = new Promise((done) => (ready = done));
  createInterface({ input: server.stdout }).on("line", (line) => (line === "ready" ? ready() : received.push(JSON.parse(line))));
  await owned;
  return { received, stop: () => server.kill() };
}

const claude = { id: "claude", name: "Claude Code", executable: "claude", adapter: "claude", enabled: true, args: [], defaultModel: "" };
const step = (id, title) => ({
  id, title, instructions: "", kind: "agent", memberIds: ["writer"], dependsOn: [], expectedOutput: "", failurePolicy: "continue", status: "pending",
});

// A task whose run was stopped 39 seconds after it began, in an earlier
// session: its events stay in storage until something needs them.
function stopped_earlier(work) {
  const member = { id: "scribe", name: "Note writer", role: "Execution", runtimeId: "claude", modelId: "" };
  const event = (id, kind, second) => ({
    id, taskId: "earlier", runId: "run-earlier", memberId: "scribe", timestamp: `2026-01-01T00:00:${String(second).padStart(2, "0")}.000Z`, kind, text: "",
  });
  return {
    id: "earlier", title: "Earlier notes", directory: work, workingDirectories: [work], mode: "solo", createdAt: created, members: [member],
    runs: [{ id: "run-earlier", createdAt: created, directory: work, workingDirectories: [work], prompt: "", members: [{ ...member, runtime: claude, model: "", status: "stopped" }] }],
    events: [event("earlier-1", "started", 0), event("earlier-2", "stopped", 39)], messages: [],
  };
}

function run_workspace(work) {
  return {
    version: 2, goals: [], agents: [],
    settings: { runtimes: [claude], models: [], language: "en", maxParallel: 3 },
    tasks: [stopped_earlier(work), {
      id: "notes", title: "Release notes & <fixes>", directory: work, workingDirectories: [work], mode: "team", createdAt: created,
      members: [{ id: "writer", name: "Writer", role: "Execution", runtimeId: "claude", modelId: "" }],
      plan: [step("s1", "hold"), step("s2", "reply"), step("s3", "fail")],
      results: [{ id: "result-1", summary: "Drafted", evidence: "notes.md", createdAt: created, verdict: "submitted", requirementsVersion: 0 }],
      businessStatus: "review", messages: [], runs: [], events: [],
    }],
    activeTaskId: "notes",
    onboarding,
  };
}

describe("runs across tasks and their notifications", () => {
  const home = new AgentHome({ claude: fake_agents.claude });
  after(() => home.remove());

  test("the running page follows a streaming run's activity and stops a held run; an ended and a failed run and an accepted result notify, a stop does not", async () => {
    home.seed(run_workspace(home.work));
    // A server that reads a body as markup, as many do: the task's title must reach it escaped.
    const server = await notification_server(["body", "body-markup"]);
    const app = await launch_app({ home, env: { LANG: "en_US.UTF-8" } });
    const { driver } = app;
    const run_step = async (position) => {
      await driver.click('.sidebar [data-page="workbench"], .sidebar [data-page="tasks"]');
      await driver.click_text("[role=tab], button", "Tasks & orchestration");
      await driver.click_text(".operations-tabs [role=tab]", "Run plan");
      await driver.click_text(`.plan-step:nth-child(${position}) .run-step`, "Run step");
    };
    try {
      await driver.request("POST", `${driver.session}/window/rect`, { width: 1440, height: 900 });
      await driver.wait_for(counts, "the sidebar", 60000);
      // The web view's notification permission is asked at most once in a page session.
      await driver.run(`window.permission_requests = 0;
        if (typeof Notification !== "undefined") {
          const ask = Notification.requestPermission.bind(Notification);
          Notification.requestPermission = (...args) => {
            window.permission_requests += 1;
            return ask(...args);
          };
        }`);

      // A run stopped in an earlier session shows the time it ran, read from
      // its task's stored events, without the task being opened.
      await driver.click('.sidebar [data-page="running"]');
      await driver.click_text(".running-filters button", "All runs");
      assert.equal(await driver.wait_for(`const row = document.querySelector('.running-row[data-task-id="earlier"] .run-elapsed');
        return row?.textContent !== "—" && row?.textContent;`, "the earlier run's time", 30000), "39 sec");

      // A held run is listed under "Running" with its elapsed time; stopping it moves it to "Needs attention".
      const list_and_stop = async () => {
        await driver.click('.sidebar [data-page="running"]');
        const row = `const row = document.querySelector(".running-row");
          return row && { status: row.dataset.status, task: row.querySelector(".running-task").textContent,
            elapsed: row.querySelector(".run-elapsed").textContent };`;
        const listed = await driver.wait_for(row, "the running row");
        assert.deepEqual([listed.status, listed.task], ["running", "Release notes & <fixes>"]);
        assert.match(listed.elapsed, /^\d+ sec$/);
        await driver.click_text(".running-row button", "Stop this run (1 agents)");
        await driver.wait_for(`return document.querySelector(".running-empty")?.textContent.startsWith("No agents are running");`, "the run to leave Running");
        await driver.click_text(".running-filters button", "Needs attention");
        assert.equal(await driver.wait_for(`return document.querySelector(".running-row .running-status")?.textContent;`, "the stopped run"), "Stopped");
      };
      // First a run sent from the send box, then a plan step's. The sent one
      // calls a tool, a second one once the file "go" exists, then holds: its
      // row, still under "Running", shows each call as it arrives.
      await driver.click('.sidebar [data-page="workbench"], .sidebar [data-page="tasks"]');
      await driver.keys("textarea.send-text", "tool:Read;wait:go;tool:Edit;hold");
      await driver.keys("textarea.send-text", KEY.CONTROL + KEY.ENTER + KEY.RELEASE);
      await driver.wait_for(`return document.querySelector(".run-feedback .run-stop") !== null;`, "the sent run going", 30000);
      await driver.click('.sidebar [data-page="running"]');
      const activity = `const row = document.querySelector(".running-row");
        return row?.querySelector(".running-activity").textContent === args[0]
          && [row.dataset.status, document.querySelector(".running-filters [aria-pressed=true]").textContent];`;
      assert.deepEqual(await driver.wait_for(activity, "the first tool call", 30000, "Read"), ["running", "Running"]);
      writeFileSync(join(home.work, "go"), "");
      assert.deepEqual(await driver.wait_for(activity, "the second tool call", 30000, "Edit"), ["running", "Running"]);
      await list_and_stop();
      await run_step(1);
      await list_and_stop();
      // "Open Trace", pressed with Return, shows the task at that run, with the
      // member's trace in the inspector and the focus on its tab.
      await driver.keys(".running-row .running-actions button:first-child", ENTER);
      assert.deepEqual(await driver.wait_for(`const trace = document.querySelector(".trace-tab");
        return document.querySelector(".root-view").dataset.page === "workbench" && trace
          && !document.querySelector(".workbench-inspector").hasAttribute("inert") && trace.dataset.memberId;`, "the member's trace"), "writer");
      assert.equal(await driver.wait_for(focused_heading, "the focus on the trace's tab", 30000, "[role=tab]"), "Execution trace");

      // A run that ends and one that fails each notify, with the step's title.
      await run_step(2);
      await eventually(() => server.received.length >= 1, "the first notification", 30000);
      await run_step(3);
      await eventually(() => server.received.length >= 2, "the second notification", 30000);

      // Accepting the submitted result completes the task.
      await driver.click_text("[role=tab], button", "Tasks & orchestration");
      await driver.click_text(".operations-tabs [role=tab]", "Results and review 1");
      await driver.wait_for(`return document.querySelector(".review-evidence") !== null;`, "the review field");
      await driver.keys(".review-evidence", "Read the notes");
      await driver.click_text("button", "Accept");
      await eventually(() => server.received.length >= 3, "the third notification", 30000);
      await new Promise((done) => setTimeout(done, 1000));
      assert.deepEqual(server.received, [
        { title: "Conversation ended", body: "Release notes &amp; &lt;fixes&gt; · reply: This run’s response is complete." },
        { title: "Conversation run failed", body: "Release notes &amp; &lt;fixes&gt; · fail: See the error in the execution trace." },
        { title: "Task completed", body: "Release notes &amp; &lt;fixes&gt;" },
      ]);
      assert.ok(await driver.run(`return window.permission_requests;`) <= 1);
    } finally {
      await app.close();
      server.stop();
    }
  });
});
