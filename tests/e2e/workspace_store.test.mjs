// The workspace store end to end: in the window application (first run, a
// database it must not touch, a reload that finds a running member without its
// turn, output of the last second before quitting, there again after a
// restart) and in the browser preview
// (MiniBrowser: the workspace kept in local storage across reloads, a version 1
// text upgraded with its backup written once).
import { after, describe, test } from "node:test";
import assert from "node:assert/strict";
import { createHash } from "node:crypto";
import { readFileSync, mkdtempSync, rmSync, existsSync } from "node:fs";
import { spawnSync } from "node:child_process";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { DataHome, launch_app } from "./support/app.mjs";
import { Preview } from "./support/minibrowser.mjs";
import { eventually } from "./support/webdriver.mjs";

const english = { LANG: "en_US.UTF-8" };
// The loaded task as the sidebar's recent tasks list it (each workspace here holds one).
const shown_title = `return document.querySelector(".sidebar-recent .recent-title")?.textContent ?? null;`;
const shown_error = `return document.querySelector(".workspace-error .message")?.textContent ?? null;`;
const runtime = { id: "shell", name: "Shell", executable: "/bin/sh", adapter: "generic", enabled: true, args: ["-c", "{prompt}"], defaultModel: "" };
const settings = { runtimes: [runtime, { ...runtime, id: "kimi", name: "Kimi CLI", executable: "kimi", adapter: "kimi", enabled: false, args: [] }], models: [] };
const member = (status) => ({ id: "m", name: "Shell", role: "Execution", runtimeId: "shell", modelId: "", runtime, model: "", status });
const run = (status) => ({ id: "r", createdAt: "2026-01-01T00:00:00.000Z", directory: "/tmp", workingDirectories: ["/tmp"], prompt: "", members: [member(status)] });
const task = (extra) => ({
  id: "t", title: "Seeded task", directory: "/tmp", workingDirectories: ["/tmp"], mode: "solo", members: [], createdAt: "2026-01-01T00:00:00.000Z",
  messages: [], runs: [], events: [], ...extra,
});
const workspace = (tasks) => ({ version: 2, goals: [], agents: [], settings, tasks, activeTaskId: tasks[0]?.id });
const summary_of = (home) => home.commands([{ cmd: "load_workspace_summary", args: {} }])[0].ok;

describe("the workspace store in the window application", () => {
  const homes = [];
  const home = () => {
    const made = new DataHome();
    homes.push(made);
    return made;
  };
  after(() => homes.forEach((made) => made.remove()));

  test("a first run shows the demo task, stored before it appears", async () => {
    const fresh = home();
    const app = await launch_app({ home: fresh, env: english });
    try {
      const title = await app.driver.wait_for(shown_title, "the demo task", 30000);
      assert.equal(title, "Add a global command palette to the workbench");
      const stored = (await app.driver.call("load_workspace_summary")).ok;
      assert.equal(stored.tasks[0].title, title);
      assert.equal(stored.tasks[0].demo, true);
    } finally {
      await app.close();
    }
  });

  test("a database of a newer version is reported and left byte for byte", async () => {
    const newer = home();
    newer.seed(workspace([task({})]));
    const database = join(newer.app_dir, "workspace.sqlite3");
    assert.equal(spawnSync("sqlite3", [database, "PRAGMA user_version = 2;"]).status, 0);
    const digest = () => createHash("sha256").update(readFileSync(database)).digest("hex");
    const before = digest();
    const app = await launch_app({ home: newer, env: english });
    try {
      const error = await app.driver.wait_for(shown_error, "the load failure", 30000);
      assert.equal(error, "Could not load local data: Workspace database is newer than this application; preserved");
      // The advice for a failed load, and no way into the workspace's pages.
      assert.deepEqual(await app.driver.run(`return [document.querySelector(".load-failure-hint")?.textContent,
        document.querySelector('.sidebar [data-page="tasks"]').disabled, document.querySelector(".title-command").disabled];`),
      ["The data file has been preserved. Check the app storage directory and file permissions, then reopen the app.", true, true]);
      assert.equal(await app.driver.run(shown_title), null);
    } finally {
      await app.close();
    }
    assert.equal(digest(), before);
  });

  test("a running member without a live turn is stored interrupted with its reply, and a reload shows the same", async () => {
    const seeded = home();
    // Long enough a reply for the save to send it as a mark the application
    // rebuilds from the stored events.
    const events = Array.from({ length: 300 }, (_, n) => ({
      id: `e${n}`, taskId: "t", runId: "r", memberId: "m", timestamp: new Date(Date.UTC(2026, 0, 1, 0, 0, 1) + n).toISOString(),
      kind: n === 0 ? "started" : "stdout", text: n === 0 ? "" : `line ${n} é 😀 ${"x".repeat(240)}\n`,
    }));
    seeded.seed(workspace([task({ runs: [run("running")], events })]));
    const stored_member = () => summary_of(seeded);
    const app = await launch_app({ home: seeded, env: english });
    try {
      await app.driver.wait_for(shown_title, "the seeded task", 30000);
      const stored = await eventually(() => {
        const summary = (stored_member());
        return summary.tasks[0].runs[0].members[0].status === "interrupted" ? summary : null;
      }, "the member stored interrupted", 30000);
      const reply = stored.tasks[0].messages.find((message) => message.id.startsWith("runtime:r:m:"));
      assert.equal(reply?.text, events.map((event) => event.text).join(""), "the derived reply");
      assert.notEqual(reply.streaming, true);
      await app.driver.run(`location.reload();`);
      assert.equal(await app.driver.wait_for(shown_title, "the reloaded task", 30000), "Seeded task");
      const again = summary_of(seeded);
      assert.equal(again.tasks[0].runs[0].members[0].status, "interrupted");
      assert.deepEqual(again.tasks[0].messages, stored.tasks[0].messages);
    } finally {
      await app.close();
    }
  });

  test("output that arrives in the last second before Ctrl+Q is stored when the application has ended, and shows after a restart", async () => {
    const quitting = home();
    const work = mkdtempSync(join(tmpdir(), "veltrane-flush-"));
    quitting.seed(workspace([task({ runs: [run("completed")] })]));
    const app = await launch_app({ home: quitting, page: "tasks", env: english });
    // The newest line of the agent's output that the page shows.
    const newest_line = `const numbers = [...document.body.textContent.matchAll(/line (\\d+) said before quitting/g)].map((match) => Number(match[1]));
      return numbers.length > 0 ? Math.max(...numbers) : null;`;
    let last_seen;
    try {
      await app.driver.wait_for(shown_title, "the seeded task", 30000);
      const marker = join(work, "said");
      // A line every 50 ms: live output is saved at most once a second, so
      // the lines of the last second before quitting are the exit's to store.
      const request = { taskId: "t", runId: "r", memberId: "m", runtime, model: "", directory: work,
        prompt: `: > "${marker}"; i=0; while [ $i -lt 1200 ]; do i=$((i + 1)); echo "line $i said before quitting"; sleep 0.05; done; sleep 30` };
      assert.deepEqual(await app.driver.call("start_run", { request }), { ok: null });
      await eventually(() => existsSync(marker), "the agent's output");
      await app.driver.wait_for(`return (() => { ${newest_line} })() >= 20;`, "the output in the page", 30000);
      // This application's own process (other tests may run theirs at the same time).
      const app_pid = spawnSync("pgrep", ["-P", String(app.driver.process.pid), "-x", "veltrane"], { encoding: "utf8" }).stdout.trim();
      assert.match(app_pid, /^\d+$/);
      const ended = () => {
        try {
          return readFileSync(`/proc/${app_pid}/stat`, "utf8").split(") ")[1].startsWith("Z");
        } catch {
          return true;
        }
      };
      // Quit as soon as the page shows a line: its save may still be waiting
      // for its second, queued or in flight, and the exit must wait for it.
      last_seen = await app.driver.run(newest_line);
      assert.equal(spawnSync("xdotool", ["search", "--onlyvisible", "--name", "^Veltrane$", "windowfocus", "--sync", "key", "ctrl+q"],
        { env: { ...process.env, ...quitting.env }, stdio: "inherit" }).status, 0);
      await eventually(ended, "the application to end", 30000);
    } finally {
      await app.close().catch(() => undefined);
      rmSync(work, { recursive: true, force: true });
    }
    const stored = summary_of(quitting).tasks[0].messages;
    assert.ok(stored.some((message) => message.text.includes(`line ${last_seen} said before quitting`)), `line ${last_seen}: ${JSON.stringify(stored).slice(-300)}`);
    const again = await launch_app({ home: quitting, page: "tasks", env: english });
    try {
      await again.driver.wait_for(`return (() => { ${newest_line} })() >= ${last_seen};`, `line ${last_seen} after the restart`, 30000);
    } finally {
      await again.close();
    }
  });
});

describe("the workspace store in the browser preview", () => {
  test("a reload keeps the workspace, and a version 1 text is upgraded with its backup written once", async () => {
    const preview = await Preview.open({ dist: process.env.VELTRANE_PAGE_DIST });
    try {
      const { driver, origin } = preview;
      // A document of the page's origin that is not the page: nothing starts and stores a demo.
      await driver.navigate(origin + "/no-page-here");
      await driver.run(`localStorage.clear(); localStorage.setItem("veltrane.preview.v1", args[0]);`,
        JSON.stringify({ version: 1, settings: { runtimes: [], models: [] }, tasks: [task({ title: "Version one" })], activeTaskId: "t" }));
      await driver.navigate(origin + "/");
      assert.equal(await driver.wait_for(shown_title, "the stored task", 30000), "Version one");
      const stored = () => driver.run(`return [localStorage.getItem("veltrane.preview.v1"), localStorage.getItem("veltrane.preview.v1.backup")];`);
      const [text, backup] = await eventually(async () => {
        const pair = await stored();
        return JSON.parse(pair[0]).version === 2 ? pair : null;
      }, "the upgraded text");
      assert.equal(JSON.parse(backup).version, 1);
      await driver.navigate(origin + "/");
      assert.equal(await driver.wait_for(shown_title, "the reloaded task", 30000), "Version one");
      const [, backup_after] = await stored();
      assert.equal(backup_after, backup);
      assert.equal(JSON.parse((await stored())[0]).tasks[0].title, JSON.parse(text).tasks[0].title);
    } finally {
      await preview.close();
    }
  });
});
