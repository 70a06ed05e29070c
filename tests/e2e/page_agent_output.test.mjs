// What an agent prints cannot freeze the window: a command-line agent prints
// deeply nested Markdown (ten thousand list markers, ten thousand quote
// markers, a list a thousand levels deep, ten thousand brackets and stars)
// and one 10 MB line, each in a task of its own. Throughout, the page answers
// script calls, each run ends complete with its last line shown, and the web
// process stays small; the long line shows more of itself on demand; after a
// restart each task opens with its last line shown, the long line stored exactly. A reply holding a NUL
// byte is followed by a second run of the same task that starts and completes.
import { after, describe, test } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync, writeFileSync } from "node:fs";
import { cpus, loadavg } from "node:os";
import { join } from "node:path";
import { AgentHome, launch_app, web_process_rss_kib } from "./support/app.mjs";
import { created, onboarding_done, stored_collection } from "./support/records.mjs";
import { KEY } from "./support/webdriver.mjs";

const payloads = {
  dashes: `${"- ".repeat(10_000)}word`,
  quotes: `${">".repeat(10_000)} word`,
  indented: Array.from({ length: 1000 }, (_, level) => `${"  ".repeat(level)}- x`).join("\n"),
  brackets: `${"[".repeat(10_000)}${"*".repeat(10_000)}`,
  line: "0123456789".repeat(1024 * 1024),
  nul: "before\u0000after",
  again: "a second run",
};
// The NUL's task comes last: its second run follows it there.
const names = ["dashes", "quotes", "indented", "brackets", "line", "nul"];

// What a loaded machine is allowed over a bound: the page's thread gets a
// share of the processors, so a bound is stretched by the runnable processes
// per processor over the last minute (at least 1), then doubled for the
// script call's way through the driver and the window's process.
const under_load = (bound_ms) => 2 * bound_ms * Math.max(1, loadavg()[0] / cpus().length);
// A script call should answer within 1 s and a task reopen painted within
// 2 s (on an idle machine about 0.3-0.7 s and 0.1-0.3 s); on a loaded
// two-core machine the window's processes wait their turn for seconds, so the
// checks allow 20 s or more and catch the freezes of minutes this output
// once caused.
const freeze_bound = (aim_ms) => Math.max(20000, under_load(aim_ms));

describe("agent output in the window", () => {
  const folder = join(process.env.TMPDIR ?? "/tmp", `veltrane-payloads-${process.pid}`);
  // Prints the payload the last "payload:NAME" of its prompt names, then a last line.
  const home = new AgentHome({
    printer: { script: `#!/bin/sh
name=$(printf '%s' "$1" | grep -o 'payload:[a-z]*' | tail -n 1 | cut -d: -f2)
cat "${folder}/$name.txt"
printf '\\nend of %s\\n' "$name"
` },
  });
  after(() => home.remove());

  test("nested Markdown and a 10 MB line leave the window answering, and a NUL does not break the task", async () => {
    mkdirSync(folder, { recursive: true });
    for (const [name, text] of Object.entries(payloads)) writeFileSync(join(folder, `${name}.txt`), text);
    home.seed({
      version: 2, goals: [], agents: [],
      settings: {
        runtimes: [{ id: "printer", name: "Printer", executable: "printer", adapter: "generic", enabled: true, args: ["{prompt}"], defaultModel: "" }],
        models: [], defaultRuntime: "printer", language: "en",
      },
      tasks: names.map((name) => ({
        id: name, title: name, directory: home.work, workingDirectories: [home.work], mode: "solo", createdAt: created,
        messages: [], runs: [], events: [], members: [{ id: `${name}-member`, name: "Printer", role: "Execution", runtimeId: "printer", modelId: "" }],
      })),
      activeTaskId: "dashes",
      onboarding: onboarding_done,
    });

    let app = await launch_app({ home, page: "tasks", env: { LANG: "en_US.UTF-8" } });
    let driver = app.driver;
    const open_task = async (id) => {
      await driver.click(`.recent-task[data-task-id="${id}"]`);
      await driver.wait_for(`return document.querySelector(".recent-task[aria-current=true]")?.dataset.taskId === args[0]
        && document.querySelector("textarea.send-text") !== null;`, `the task ${id}`, 30000, id);
    };
    const last_line_shown = (name) => `return [...document.querySelectorAll(".message-group")].some((group) => group.textContent.includes(args[0]));`;
    // Runs `payload:name` in the open task while timing a script call every 200 ms.
    let slowest_call = 0;
    const run = async (name) => {
      await driver.keys("textarea.send-text", `payload:${name}`);
      await driver.keys("textarea.send-text", KEY.CONTROL + KEY.ENTER + KEY.RELEASE);
      const deadline = Date.now() + 120_000;
      for (;;) {
        const started = Date.now();
        const state = await driver.run(`return { phase: document.querySelector(".run-feedback")?.dataset.phase,
          shown: [...document.querySelectorAll(".message-group")].some((group) => group.textContent.includes(args[0])) };`, `end of ${name}`);
        slowest_call = Math.max(slowest_call, Date.now() - started);
        if (state.phase === "completed" && state.shown) {
          console.log(`${name}: complete after ${Math.round((Date.now() - deadline + 120_000) / 1000)} s`);
          return;
        }
        assert.ok(Date.now() < deadline, `the run of ${name} to complete with its last line shown: ${JSON.stringify(state)}`);
        await new Promise((resolve) => setTimeout(resolve, 200));
      }
    };
    try {
      for (const name of names) {
        await open_task(name);
        await run(name);
      }
      // The reply with a NUL is in the next prompt, which still starts.
      await run("again");
      // The long line shows its first screenful and its last; "Show more" adds to the first.
      await open_task("line");
      const shown_of_line = `[...document.querySelectorAll(".message-group .markdown-pending")]
        .reduce((sum, piece) => sum + piece.textContent.length, 0)`;
      const before_more = await driver.run(`return ${shown_of_line};`);
      await driver.click(".message-group .markdown-show-more");
      await driver.wait_for(`return ${shown_of_line} >= args[0] + 256 * 1024;`,
        "more of the long line", 30000, before_more);
      const rss = web_process_rss_kib(driver.process.pid);
      const load = loadavg()[0] / cpus().length;
      console.log(`slowest script call ${slowest_call} ms at load ${load.toFixed(1)} per processor, web process ${Math.round(rss / 1024)} MiB`);
      // Unbounded, a single call waited minutes and the web process grew past 8 GB.
      assert.ok(slowest_call < freeze_bound(1000), `a script call took ${slowest_call} ms at load ${load.toFixed(1)} per processor`);
      assert.ok(rss > 0 && rss < 1024 * 1024, `the web process holds ${rss} KiB`);
      // What no parse finishes in time shows as text.
      assert.equal(await driver.run(`return document.querySelector(".message-group li, .message-group blockquote");`), null);

      await app.close();
      // The 10 MB reply's save crossed the bridge in parts: stored whole and exactly.
      const replies = stored_collection(home, "line", "messages").filter((message) => message.role === "assistant");
      assert.deepEqual(replies.map((message) => message.text), [`${payloads.line}\nend of line\n`]);
      app = await launch_app({ home, page: "tasks", env: { LANG: "en_US.UTF-8" } });
      driver = app.driver;
      for (const name of names) {
        const started = Date.now();
        await open_task(name);
        await driver.wait_for(last_line_shown(name), `${name} reopened`, 30000, `end of ${name}`);
        const took = Date.now() - started;
        console.log(`${name} reopened in ${took} ms at load ${(loadavg()[0] / cpus().length).toFixed(1)} per processor`);
        assert.ok(took < freeze_bound(2000), `${name} took ${took} ms to open painted`);
      }
    } finally {
      await app.close();
    }
  });
});
