// A theme change over the workbench of a task with 500 messages, in the real
// window: the time from the change to the next painted frame (a task queued
// from that frame's animation callback runs once it is painted). The theme
// follows the system's appearance; the change comes as the desktop's does,
// through GTK's dark preference (`plugin:window|set_theme` "dark"), after
// which the page hands the window back to the system's own preference: each
// round is two changes, to dark and back to light, both timed from the
// page's media-query change. Also the longest gap between frames in the
// half second after each change (the theme's colour transition).
// Aim: at most 50 ms to the next painted frame. Run under Xvfb and a session
// bus, after a build:
//   VELTRANE_APP=build/veltrane VELTRANE_CMD=build/veltrane-cmd \
//     xvfb-run -a -s "-screen 0 1920x1080x24" dbus-run-session -- node bench/appearance/run_theme_bench.mjs
import { cpus, loadavg } from "node:os";
import { DataHome, launch_app, open_page } from "../../tests/e2e/support/app.mjs";
import { created, onboarding_done } from "../../tests/e2e/support/records.mjs";
import { eventually } from "../../tests/e2e/support/webdriver.mjs";

const ROUNDS = 10;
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
        else window.theme_changes.push({ target, shown, gap });
      };
      requestAnimationFrame(frame);
    }, 0));
    painted();
  });`;

const percentile = (values, p) => values.toSorted((a, b) => a - b)[Math.min(values.length - 1, Math.floor((values.length - 1) * p))];
const app = await launch_app({ home, env: { LANG: "en_US.UTF-8" }, size: { width: 1440, height: 900 } });
const { driver } = app;
try {
  await open_page(driver, "tasks");
  await driver.wait_for(`return document.querySelectorAll(".task-workbench .message-group").length > 5;`, "the conversation", 60000);
  await driver.run(watch);
  for (let round = 0; round < ROUNDS; round += 1) {
    await driver.run(`await window.__VELTRANE_IPC__.invoke("plugin:window|set_theme", { theme: "dark" });`);
    await eventually(async () => (await driver.run("return window.theme_changes.length;")) >= 2 * (round + 1), "the round's two changes", 30000);
  }
  const changes = await driver.run("return window.theme_changes;");
  const shown = changes.map((each) => each.shown);
  const gaps = changes.map((each) => each.gap);
  console.log(`load ${loadavg()[0].toFixed(1)} on ${cpus().length} cores; ${changes.length} theme changes over ${
    await driver.run(`return document.querySelectorAll(".task-workbench .message-group").length;`)} messages drawn of 500`);
  console.log(`change to painted frame: median ${percentile(shown, 0.5).toFixed(1)} ms, p90 ${percentile(shown, 0.9).toFixed(1)} ms, `
    + `max ${Math.max(...shown).toFixed(1)} ms (aim ≤ 50 ms; median ${(percentile(shown, 0.5) / 50).toFixed(2)}x the aim)`);
  console.log(`longest frame gap in the half second after: median ${percentile(gaps, 0.5).toFixed(1)} ms, max ${Math.max(...gaps).toFixed(1)} ms`);
} finally {
  await app.close();
  home.remove();
}
