// A theme change over the workbench of a task with 500 messages, in the real
// window: the time from the change to the next painted frame (a task queued
// from that frame's animation callback runs once it is painted). The theme
// follows the system's appearance, and the system changes as a desktop on X11
// changes it: its settings daemon publishes a dark GTK theme name through
// XSETTINGS (xsettings_theme, built beside the benchmarks), which the window
// reads as the system's dark preference. Each round is two changes, to dark
// and back to light, both timed from the page's media-query change. Also the
// longest gap between frames in the half second after each change (the
// theme's colour transition). Rounds alternate with the floor: the same two
// changes with the page's content hidden, what the engine and GTK take for a
// change of the system's appearance whatever the page draws.
// Aim: at most 50 ms to the next painted frame. ROUNDS (10 unless given)
// rounds of each kind. Run under Xvfb and a session
// bus, after a build:
//   VELTRANE_APP=build/veltrane VELTRANE_CMD=build/veltrane-cmd VELTRANE_XSETTINGS=build/bench/xsettings_theme \
//     xvfb-run -a -s "-screen 0 1920x1080x24" dbus-run-session -- node bench/appearance/run_theme_bench.mjs
import { spawn } from "node:child_process";
import { once } from "node:events";
import { createInterface } from "node:readline";
import { cpus, loadavg } from "node:os";
import { DataHome, launch_app, open_page } from "../../tests/e2e/support/app.mjs";
import { created, onboarding_done } from "../../tests/e2e/support/records.mjs";
import { eventually } from "../../tests/e2e/support/webdriver.mjs";

const ROUNDS = Number(process.env.ROUNDS ?? 10);
const reply = (n) => `Step ${n}: the build now **passes** on every runner.\n\n- checked the cache\n- pinned \`cmake\`\n\n\`\`\`sh\nscripts/build -j3\nctest -j2\n\`\`\`\n`;
const messages = Array.from({ length: 500 }, (_, n) => ({
  id: `m${n}`, role: n % 2 === 0 ? "user" : "assistant", kind: "text",
  text: n % 2 === 0 ? `Question ${n}: what is left to do?` : reply(n), createdAt: new Date(Date.parse(created) + n * 1000).toISOString(),
}));
const member = { id: "m0", name: "Writer", role: "Execution", runtimeId: "shell", modelId: "" };
const runtime = { id: "shell", name: "Shell", executable: "/bin/sh", adapter: "generic", enabled: true, args: ["-c", "{prompt}"], defaultModel: "" };

const home = new DataHome("veltrane-bench-");
home.seed({
  version: 2, goals: [], agents: [], onboarding: onboarding_done, settings: { runtimes: [runtime], models: [], language: "en" },
  tasks: [{ id: "long", title: "Long conversation", directory: "/tmp", workingDirectories: ["/tmp"], mode: "solo", createdAt: created,
    members: [member], messages, runs: [], events: [] }],
  activeTaskId: "long",
});

// Each change of the system's preference: from the media query's change to
// the painted frame after the page's theme follows, and the longest frame
// gap of the half second after it.
const watch = `window.theme_changes = [];
  const root = document.documentElement;
  matchMedia("(prefers-color-scheme: dark)").addEventListener("change", (event) => {
    const start = performance.now();
    const target = event.matches ? "dark" : "light";
    const painted = () => requestAnimationFrame(() => setTimeout(() => {
      if (root.dataset.theme !== target) return painted();
      const shown = performance.now() - start;
      let last = performance.now();
      let gap = 0;
      const frame = (now) => {
        gap = Math.max(gap, now - last);
        last = now;
        if (now - start < shown + 500) requestAnimationFrame(frame);
        else window.theme_changes.push({ target, shown, gap, floor: window.theme_floor === true });
      };
      requestAnimationFrame(frame);
    }, 0));
    painted();
  });`;

// The desktop's settings daemon, started before the window so that GTK finds it.
const daemon = spawn(process.env.VELTRANE_XSETTINGS ?? "build/bench/xsettings_theme", [], { stdio: ["pipe", "pipe", "inherit"] });
const daemon_lines = createInterface({ input: daemon.stdout });
const [first_line] = await Promise.race([once(daemon_lines, "line"), once(daemon, "exit").then(() => ["exited"])]);
if (first_line !== "ready") throw new Error(`the settings daemon did not start (${first_line})`);
const system_theme = (name) => daemon.stdin.write(`${name}\n`);

const percentile = (values, p) => values.toSorted((a, b) => a - b)[Math.min(values.length - 1, Math.floor((values.length - 1) * p))];
const app = await launch_app({ home, env: { LANG: "en_US.UTF-8" }, size: { width: 1440, height: 900 } });
const { driver } = app;
try {
  await open_page(driver, "tasks");
  await driver.wait_for(`return document.querySelectorAll(".task-workbench .message-group").length > 5;`, "the conversation", 60000);
  await driver.run(watch);
  for (let round = 0; round < 2 * ROUNDS; round += 1) {
    await driver.run(`window.theme_floor = ${round % 2 === 1};
      for (const child of document.body.children) child.style.display = window.theme_floor ? "none" : "";`);
    for (const [name, count] of [["Adwaita-dark", 2 * round + 1], ["Adwaita", 2 * round + 2]]) {
      system_theme(name);
      await eventually(async () => (await driver.run("return window.theme_changes.length;")) >= count, `the change to ${name}`, 30000);
    }
  }
  await driver.run(`for (const child of document.body.children) child.style.display = "";`);
  const changes = await driver.run("return window.theme_changes;");
  const drawn = await driver.run(`return document.querySelectorAll(".task-workbench .message-group").length;`);
  console.log(`load ${loadavg()[0].toFixed(1)} on ${cpus().length} cores; ${changes.length} theme changes, half of them over ${drawn} messages drawn of 500, half the floor`);
  const [page, floor] = [false, true].map((hidden) => changes.filter((each) => each.floor === hidden));
  const median = (list, key) => percentile(list.map((each) => each[key]), 0.5);
  for (const [name, list] of [["workbench", page], ["floor (content hidden)", floor]]) {
    const shown = list.map((each) => each.shown);
    console.log(`${name}: change to painted frame median ${median(list, "shown").toFixed(1)} ms, p90 ${percentile(shown, 0.9).toFixed(1)} ms, `
      + `max ${Math.max(...shown).toFixed(1)} ms; longest frame gap in the half second after: median ${median(list, "gap").toFixed(1)} ms`);
  }
  console.log(`workbench median ${(median(page, "shown") / 50).toFixed(2)}x the aim of 50 ms, ${(median(page, "shown") / median(floor, "shown")).toFixed(2)}x the floor, `
    + `${(median(page, "shown") - median(floor, "shown")).toFixed(1)} ms above it`);
} finally {
  await app.close();
  daemon.kill();
  home.remove();
}
