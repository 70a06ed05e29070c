// The web process's memory while a command-line agent streams a long run into
// the real window: a generic agent prints LINES lines of about 200 bytes,
// RATE a second, into a task's conversation. Measures the web process's
// resident memory before the run, at its completion and 10 s later, against
// its floor: the stored size of the run's events (their JSON in the
// database), as aimed: growth at completion at most 2x that plus 50 MiB.
// The size last seen while the run still went is printed too, so that what
// the lines cost can be told from what the run's ending adds. Prints the
// growth by kind of mapping too (the C heap, anonymous mappings,
// shared memory, files), and the processor time the web process and the
// application spent over the run. With `--against BINARY` each of `--rounds` rounds
// (default 2) runs that build too, in alternated order, each in a fresh
// window and home, and the old ÷ new growth is printed round by round with
// the load at each run's start and end. For A/B runs of the engine's own settings,
// `--env NAME=VALUE` (repeatable) goes into the application's environment,
// which the web process inherits (JSC_useJIT=false, Malloc=1,
// WEBKIT_DISABLE_COMPOSITING_MODE=1); `--line-bytes` sets the lines' length,
// to tell a cost per line from a cost per byte. The 10 s after completion are
// sampled every 250 ms, their highest printed (`--timeline` prints them all).
// Runs as the window tests do, on a build:
//   VELTRANE_APP=build/veltrane VELTRANE_CMD=build/veltrane-cmd \
//     xvfb-run -a -s "-screen 0 1920x1080x24" dbus-run-session -- node bench/frontend/streaming_memory/run-window.mjs [--lines 20000] [--rate 500] [--line-bytes 200] [--away] [--timeline] [--against BINARY [--rounds 2]] [--env NAME=VALUE]...
import { spawnSync } from "node:child_process";
import { loadavg } from "node:os";
import { join } from "node:path";
import { AgentHome, app_path, launch_app, open_page } from "../../../tests/e2e/support/app.mjs";
import { onboarding_done, created } from "../../../tests/e2e/support/records.mjs";
import { KEY } from "../../../tests/e2e/support/webdriver.mjs";
import { app_process_pid, process_cpu_seconds, resident_by_mapping, web_process_mib, web_process_pid } from "../window_memory.mjs";

const option = (name, fallback) => Number(process.argv[process.argv.indexOf(name) + 1]) || fallback;
const LINES = option("--lines", 20_000);
const RATE = option("--rate", 500);
const LINE_BYTES = option("--line-bytes", 200);
const engine_env = Object.fromEntries(process.argv.flatMap((arg, index) =>
  process.argv[index - 1] === "--env" ? [[arg.slice(0, arg.indexOf("=")), arg.slice(arg.indexOf("=") + 1)]] : []));
// With --away the window shows the dashboard while the run streams, so the
// conversation's share of the growth can be told from the rest.
const away = process.argv.includes("--away");
// With --timeline the sizes sampled in the 10 s after completion are printed.
const timeline = process.argv.includes("--timeline");
const against = process.argv.includes("--against") ? process.argv[process.argv.indexOf("--against") + 1] : null;
const builds = against === null ? [{ label: "", binary: app_path }] : [{ label: "new", binary: app_path }, { label: "old", binary: against }];
const ROUNDS = against === null ? 1 : option("--rounds", 2);
const sleep = (ms) => new Promise((done) => setTimeout(done, ms));

// Asked to "stream <count> <rate> <bytes>", prints <count> lines of <bytes> bytes each, in bursts of a
// tenth of the rate every 100 ms, then ends.
const printer = `#!/usr/bin/env python3
import re, sys, time
count, rate, size = (int(part) for part in re.search(r"stream (\\d+) (\\d+) (\\d+)", sys.argv[-1]).groups())
burst = max(1, rate // 10)
pad = "x" * max(0, size - 29)
for start in range(0, count, burst):
    for n in range(start, min(count, start + burst)):
        sys.stdout.write(f"line {n:06d} of the long run {pad}\\n")
    sys.stdout.flush()
    time.sleep(0.1)
`;

const runtime = { id: "printer", name: "Printer", executable: "printer", adapter: "generic", enabled: true, args: ["{prompt}"], defaultModel: "" };
function seeded_home() {
  const home = new AgentHome({ printer: { script: printer } });
  home.seed({
    version: 2, goals: [], agents: [],
    settings: { runtimes: [runtime], models: [], defaultRuntime: "printer", language: "en" },
    tasks: [{
      id: "stream", title: "Long stream", directory: home.work, workingDirectories: [home.work], mode: "solo", createdAt: created,
      messages: [], runs: [], events: [],
      members: [{ id: "m", name: "Printer", role: "Execution", runtimeId: "printer", modelId: "" }],
    }],
    activeTaskId: "stream",
    onboarding: onboarding_done,
  });
  return home;
}

function stored_event_mib(home) {
  const run = spawnSync("sqlite3", [join(home.app_dir, "workspace.sqlite3"), "SELECT COALESCE(SUM(LENGTH(json)), 0), COUNT(*) FROM events;"], { encoding: "utf8" });
  if (run.status !== 0) throw new Error(run.stderr);
  const [bytes, count] = run.stdout.trim().split("|").map(Number);
  return { mib: bytes / 1048576, count };
}

// One run of the stream in a fresh window and home; the figures in MiB.
async function one_round(label, binary) {
  const home = seeded_home();
  const load_before = loadavg()[0];
  const app = await launch_app({ home, binary, page: "tasks", env: { LANG: "en_US.UTF-8", ...engine_env }, size: { width: 1536, height: 960 } });
  try {
    const { driver } = app;
    await driver.wait_for(`return document.querySelector("textarea.send-text:not([disabled])") !== null;`, "the send box", 120000);
    await sleep(3000);
    const before = web_process_mib(driver, binary);
    const mappings_before = resident_by_mapping(web_process_pid(driver, binary));
    const cpu_before = { web: process_cpu_seconds(web_process_pid(driver, binary)), app: process_cpu_seconds(app_process_pid(driver, binary)) };
    const start = performance.now();
    await driver.keys("textarea.send-text", `stream ${LINES} ${RATE} ${LINE_BYTES}`);
    await driver.keys("textarea.send-text", KEY.CONTROL + KEY.ENTER + KEY.RELEASE);
    await driver.wait_for(`return document.querySelector(".run-feedback .run-stop") !== null;`, "the run going", 60000);
    if (away) await open_page(driver, "dashboard");
    let peak = before;
    // The last size seen while the run still went: what the lines cost, apart
    // from what its ending does (the finished reply drawn and saved whole).
    let streaming = before;
    for (;;) {
      const now = web_process_mib(driver, binary);
      peak = Math.max(peak, now);
      const done = await driver.run(`return document.querySelector(".status-runs")?.textContent === "No active runs";`);
      if (done) break;
      streaming = now;
      await sleep(500);
    }
    const seconds = (performance.now() - start) / 1000;
    const at_end = web_process_mib(driver, binary);
    const mappings_at_end = resident_by_mapping(web_process_pid(driver, binary));
    const cpu = { web: process_cpu_seconds(web_process_pid(driver, binary)) - cpu_before.web, app: process_cpu_seconds(app_process_pid(driver, binary)) - cpu_before.app };
    // The 10 s after, sampled every 250 ms: the finished reply's save falls
    // there (or at completion), and what it holds shows as the highest.
    const after = [];
    const saving = [];
    for (const end = performance.now() + 10_000; performance.now() < end; await sleep(250)) {
      after.push(web_process_mib(driver, binary));
      if (timeline) saving.push(await driver.run(`return document.querySelector("#workspace")?.dataset.saved !== "true";`));
    }
    const later = web_process_mib(driver, binary);
    const after_peak = Math.max(at_end, later, ...after);
    await driver.wait_for(`return document.querySelector("#workspace")?.dataset.saved === "true";`, "the run saved", 120000);
    const stored = stored_event_mib(home);
    const growth = at_end - before;
    const aim = 2 * stored.mib + 50;
    const settings = Object.entries(engine_env).map(([name, value]) => `${name}=${value} `).join("");
    console.log(`${label === "" ? "" : `${label} build: `}${settings}${away ? "(the dashboard shown) " : ""}${LINES} lines of ${LINE_BYTES} bytes at ${RATE}/s, the run took ${seconds.toFixed(1)} s; load ${load_before.toFixed(1)} → ${loadavg()[0].toFixed(1)}`);
    console.log(`stored events: ${stored.count}, ${stored.mib.toFixed(1)} MiB of JSON`);
    console.log(`web process: before ${before.toFixed(0)} MiB, peak ${peak.toFixed(0)}, last seen while streaming ${streaming.toFixed(0)}, ` +
      `at completion ${at_end.toFixed(0)}, highest in the 10 s after ${after_peak.toFixed(0)}, 10 s later ${later.toFixed(0)}`);
    if (timeline) console.log(`the 10 s after completion, every 250 ms (* while a save is due): ${after.map((mib, index) => mib.toFixed(0) + (saving[index] ? "*" : "")).join(" ")}`);
    console.log(`growth at completion ${growth.toFixed(0)} MiB (${(growth * 1024 / LINES).toFixed(1)} KiB a line); ` +
      `aim at most 2x stored + 50 = ${aim.toFixed(0)} MiB: ${growth <= aim ? "met" : "not met"} (${(growth / aim).toFixed(2)}x the aim)`);
    console.log("growth by mapping: " + Object.keys(mappings_at_end).map((kind) =>
      `${kind} ${(mappings_at_end[kind] - (mappings_before[kind] ?? 0)).toFixed(0)}`).join(", ") + " MiB");
    console.log(`processor time over the run: web process ${cpu.web.toFixed(1)} s, application ${cpu.app.toFixed(1)} s`);
    return { growth, streaming: streaming - before, after: after_peak - before, later: later - before, cpu, load: [load_before, loadavg()[0]] };
  } finally {
    await app.close();
    home.remove();
  }
}

const results = Object.fromEntries(builds.map(({ label }) => [label, []]));
for (let round = 0; round < ROUNDS; round += 1) {
  for (const { label, binary } of round % 2 === 0 ? builds : builds.toReversed()) results[label].push(await one_round(label, binary));
}
if (against !== null) {
  console.log("old ÷ new, round by round:");
  for (let round = 0; round < ROUNDS; round += 1) {
    const [old, now] = [results.old[round], results.new[round]];
    console.log(`  round ${round + 1}: growth at completion ${old.growth.toFixed(0)} ÷ ${now.growth.toFixed(0)} MiB = ${(old.growth / now.growth).toFixed(2)}x; ` +
      `last seen while streaming ${old.streaming.toFixed(0)} ÷ ${now.streaming.toFixed(0)} MiB = ${(old.streaming / now.streaming).toFixed(2)}x; ` +
      `highest in the 10 s after ${old.after.toFixed(0)} ÷ ${now.after.toFixed(0)} MiB = ${(old.after / now.after).toFixed(2)}x; ` +
      `10 s later ${old.later.toFixed(0)} ÷ ${now.later.toFixed(0)} MiB = ${(old.later / now.later).toFixed(2)}x; ` +
      `processor time, web process ${old.cpu.web.toFixed(1)} ÷ ${now.cpu.web.toFixed(1)} s = ${(old.cpu.web / now.cpu.web).toFixed(2)}x, ` +
      `application ${old.cpu.app.toFixed(1)} ÷ ${now.cpu.app.toFixed(1)} s = ${(old.cpu.app / now.cpu.app).toFixed(2)}x; ` +
      `load old ${old.load.map((load) => load.toFixed(1)).join(" → ")}, new ${now.load.map((load) => load.toFixed(1)).join(" → ")}`);
  }
}
