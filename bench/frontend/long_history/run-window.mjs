// Long histories in the real window, each figure against its floor in the
// same run, over alternated rounds (a fresh window on a fresh copy of the
// seeded data each round, so every open is a task's first: a round's save
// would otherwise store what it derived and speed up the next round's open):
//   - opening a task until its conversation is painted: the 100,000-event
//     and the 50,050-event task against Python reading the same history
//     (sqlite3 + json, whole process); the 20-event task on its own;
//   - the 50,050-event task's history pages through the window's bridge,
//     one at a time and a few at a time as the page reads them, against the
//     same pages one at a time through one veltrane-cmd process;
//   - the web process's memory 3 s after opening the long task against the
//     same window before.
// Prints min, median and max of each figure and of its ratio, and the load.
// Runs as the window tests do, on a build:
//   VELTRANE_APP=build/veltrane VELTRANE_CMD=build/veltrane-cmd \
//     xvfb-run -a -s "-screen 0 1920x1080x24" dbus-run-session -- node bench/frontend/long_history/run-window.mjs [--reps 5]
// With --short-only a round opens only the 20-event task (no floors, no long
// tasks), so that figure can be run alone and often; with --breakdown each
// open lists the page's performance marks, each task that changed the
// document and what it changed, when it was painted, and the frames over
// 50 ms, in ms after the click (the changes and frames up to the end of the
// watch).
// With --replies a round opens the small tasks with long replies instead: the
// 20-event task ending in a 50 KB reply and the 1,000-event task with two
// 20 KB replies, each against Python reading its history, with the longest
// frame from the click until a second after it is painted (aim: under 250 ms,
// no frame over 50 ms, and the frame that holds the click apart, with the
// longest frame after it and how many frames after it took over 50 ms); then the
// first of them again, its history and its reply's blocks already read (the
// reply drawn from what the page kept), with the same figures.
// With --against BINARY each round also runs that build of the application
// (an older one kept aside), the two in turn, first one then the other, and
// each figure is also given as the other build's ÷ this one's.
// With --perf DIR each open is recorded by `perf record -g` in the web process
// and in the application's process, from just before the click until a second
// after the paint, into DIR/<build><open>.<web|ui>.data (for `perf report`).
// With --css RULES (and --against) this build's page has those rules added
// to its style, to bound what a kind of element costs the engine.
// `--env NAME=VALUE` (repeatable) goes into both builds' environment,
// `--against-env NAME=VALUE` into the other build's only (with --against the
// same binary, it sets one engine setting against another).
import { spawn, spawnSync } from "node:child_process";
import { cpSync } from "node:fs";
import { loadavg } from "node:os";
import { join } from "node:path";
import { createInterface } from "node:readline";
import { fileURLToPath } from "node:url";
import { DataHome, app_path, launch_app } from "../../../tests/e2e/support/app.mjs";
import { app_process_pid, web_process_mib, web_process_pid } from "../window_memory.mjs";
import { TASKS, last_heading, long_history_workspace } from "./seed.mjs";

const reps = Number(process.argv[process.argv.indexOf("--reps") + 1]) || 5;
const short_only = process.argv.includes("--short-only");
const breakdown = process.argv.includes("--breakdown");
const replies = process.argv.includes("--replies");
const css = process.argv.includes("--css") ? process.argv[process.argv.indexOf("--css") + 1] : null;
const perf_dir = process.argv.includes("--perf") ? process.argv[process.argv.indexOf("--perf") + 1] : null;
const against = process.argv.includes("--against") ? process.argv[process.argv.indexOf("--against") + 1] : null;
const env_arguments = (flag) => Object.fromEntries(process.argv.flatMap((arg, index) =>
  process.argv[index - 1] === flag ? [[arg.slice(0, arg.indexOf("=")), arg.slice(arg.indexOf("=") + 1)]] : []));
const engine_env = env_arguments("--env");
const builds = against === null
  ? [{ label: "", binary: app_path, env: engine_env }]
  : [{ label: "new ", binary: app_path, env: engine_env, css }, { label: "old ", binary: against, env: { ...engine_env, ...env_arguments("--against-env") } }];
const cmd = process.env.VELTRANE_CMD;
const read_history = fileURLToPath(new URL("read_history.py", import.meta.url));

const figures = {};
const record = (name, value) => (figures[name] ??= []).push(value);
const spread = (values) => {
  const sorted = values.toSorted((a, b) => a - b);
  return { min: sorted[0], median: sorted[Math.floor(sorted.length / 2)], max: sorted.at(-1) };
};

function seed(home) {
  const input = JSON.stringify({ id: 1, cmd: "save_state", args: { state: long_history_workspace() } }) + "\n";
  const run = spawnSync(cmd, [], { env: home.env, input, encoding: "utf8", maxBuffer: 1 << 30 });
  if (run.status !== 0 || !run.stdout.includes('"ok"')) throw new Error(`seeding failed: ${run.stderr}${run.stdout.slice(0, 300)}`);
}

function python_read_ms(home, task) {
  const start = performance.now();
  const run = spawnSync("/usr/bin/python3", [read_history, join(home.app_dir, "workspace.sqlite3"), task], { encoding: "utf8" });
  if (run.status !== 0) throw new Error(run.stderr);
  return performance.now() - start;
}

// The task's history walked page by page through one veltrane-cmd process,
// each request sent once the last was answered; the whole process timed.
async function cmd_pages(home, task) {
  const start = performance.now();
  const child = spawn(cmd, [], { env: home.env, stdio: ["pipe", "pipe", "inherit"] });
  const lines = createInterface({ input: child.stdout })[Symbol.asyncIterator]();
  let after = -1;
  let through = null;
  let pages = 0;
  for (let id = 1; ; id += 1) {
    child.stdin.write(JSON.stringify({ id, cmd: "load_task_event_page", args: { taskId: task, after, through } }) + "\n");
    let answer;
    do answer = JSON.parse((await lines.next()).value); while (answer.id !== id);
    pages += 1;
    if (answer.ok.next === null) break;
    after = answer.ok.next;
    through = answer.ok.through;
  }
  child.stdin.end();
  await new Promise((done) => child.on("close", done));
  return { ms: performance.now() - start, pages };
}

// Clicks the task in the sidebar and gives the milliseconds until its last
// reply is in the conversation's view and nothing there waits to be drawn as
// Markdown, a frame painted, and the groups in the document; then frames are
// watched `settle` ms more, and the longest frame from the click on is given.
const open_until_painted = `const [id, heading, settle, watch] = args;
  const frame = () => new Promise((done) => requestAnimationFrame(done));
  const in_view = (element, view) => {
    const rect = element.getBoundingClientRect();
    return rect.bottom > view.top && rect.top < view.bottom && rect.height > 0;
  };
  // Text waiting to be drawn as Markdown, or a run of a reply's text not
  // yet laid out at all (only its space), in the view.
  const waiting_in_view = () => {
    const view = document.querySelector(".conversation-scroll")?.getBoundingClientRect();
    return view === undefined || [...document.querySelectorAll(".conversation .markdown-pending:not([data-plain]), .conversation .markdown-block[data-far]")]
      .some((each) => in_view(each, view));
  };
  await frame();
  let start = performance.now();
  let last_frame = start;
  let longest = 0;
  let first = null;
  let longest_after = 0;
  let over_after = 0;
  const long_frames = [];
  const next_frame = async () => {
    await frame();
    const now = performance.now();
    if (first !== null) longest_after = Math.max(longest_after, now - last_frame);
    if (first !== null && now - last_frame > 50) over_after += 1;
    first ??= now - last_frame;
    longest = Math.max(longest, now - last_frame);
    if (now - last_frame > 50) long_frames.push([last_frame, now]);
    last_frame = now;
  };
  // With --breakdown each task that changed the document (a React commit,
  // say) is marked as it ends, with what it changed: of each kind of change
  // (nodes added or removed, an attribute, a text) on each kind of element
  // (its tag and first classes), how many; so that a long frame after only a
  // few changes shows which.
  const named = (node) => node.nodeType !== 1 ? "text in ." + (node.parentElement?.classList[0] ?? "?")
    : node.tagName.toLowerCase() + [...node.classList].slice(0, 2).map((name) => "." + name).join("");
  const commits = new MutationObserver((records) => {
    const kinds = new Map();
    for (const record of records) {
      const kind = record.type === "attributes" ? named(record.target) + "@" + record.attributeName
        : record.type === "characterData" ? named(record.target)
        : named(record.target) + (record.addedNodes.length > 0 ? " +" + named(record.addedNodes[0]) : "") + (record.removedNodes.length > 0 ? " -" + named(record.removedNodes[0]) : "");
      kinds.set(kind, (kinds.get(kind) ?? 0) + 1);
    }
    performance.mark("changed " + [...kinds].map(([kind, count]) => count > 1 ? kind + " x" + count : kind).join(" | "));
  });
  if (watch) commits.observe(document.body, { childList: true, subtree: true, characterData: true, attributes: true });
  start = performance.now();
  last_frame = start;
  document.querySelector('.recent-task[data-task-id="' + id + '"]').click();
  for (;;) {
    await next_frame();
    const current = document.querySelector(".recent-task[aria-current=true]")?.dataset.taskId === id;
    const groups = document.querySelectorAll(".message-group");
    const view = document.querySelector(".conversation-scroll")?.getBoundingClientRect();
    const shown = view !== undefined && [...document.querySelectorAll(".conversation .markdown-message")]
      .some((each) => each.textContent.includes(heading) && in_view(each, view));
    performance.mark("frame");
    if (current && shown && !waiting_in_view()) {
      const ms = performance.now() - start;
      performance.mark("painted");
      await new Promise((done) => setTimeout(done, 0));
      const settled = performance.now() + (settle ?? 0);
      while (performance.now() < settled) await next_frame();
      commits.disconnect();
      const marks = performance.getEntriesByType("mark").filter((mark) => mark.startTime >= start && mark.name !== "frame")
        .map((mark) => [mark.name, Math.round(mark.startTime - start)]);
      for (const [from, to] of long_frames) marks.push(["long frame from " + Math.round(from - start) + " to", Math.round(to - start)]);
      marks.sort((a, b) => a[1] - b[1]);
      return { ms, groups: groups.length, marks, longest, first, longest_after, over_after };
    }
    if (performance.now() - start > 600000) throw new Error("not painted within ten minutes");
  }`;

// The long task's pages through the bridge: one at a time, and in spans of a
// page, sixteen in flight, as the page's history reader asks for them (as rows,
// whole and not packed, as shell/workspace_commands.ts asks).
const bridge_pages = `const [task] = args;
  const ipc = window.__VELTRANE_IPC__;
  const page = (after, through, as_read) => as_read
    ? ipc.invoke("load_task_event_page", { taskId: task, after, through, rows: true }, { packed: false })
    : ipc.invoke("load_task_event_page", { taskId: task, after, through });
  const as_read = true;
  let start = performance.now();
  let after = -1, through = null, pages = 0;
  for (;;) {
    const answer = await page(after, through);
    pages += 1;
    if (answer.next === null) break;
    after = answer.next;
    through = answer.through;
  }
  const one_at_a_time = performance.now() - start;
  start = performance.now();
  const first = await page(-1, null, as_read);
  const spans = [];
  for (let from = first.next; from !== null && from < first.through; from += 256) spans.push([from, Math.min(from + 256, first.through)]);
  const walk = async ([from, to]) => { for (let at = from; at !== null;) at = (await page(at, to, as_read)).next; };
  let next = 0;
  await Promise.all(Array.from({ length: 16 }, async () => { while (next < spans.length) await walk(spans[next++]); }));
  return { pages, one_at_a_time, in_flight: performance.now() - start };`;

// Runs `body` in the page and gives its value; a long run is waited for in
// short requests, not one the driver would give up on.
async function in_page(driver, body, what, ...args) {
  await driver.run(`window.__bench_result__ = null;
    const run = async (args) => { ${body} };
    run(args).then((value) => { window.__bench_result__ = { value }; }, (error) => { window.__bench_result__ = { error: String(error) }; });`, ...args);
  const result = await driver.wait_for(`return window.__bench_result__;`, what, 900000);
  if (result.error !== undefined) throw new Error(result.error);
  return result.value;
}

// The floors beside the long tasks: Python reading their histories, and the
// long task's pages through veltrane-cmd.
async function floors(home, record_as) {
  if (replies) {
    record_as("python reply", python_read_ms(home, "reply"));
    record_as("python replies", python_read_ms(home, "replies"));
    return null;
  }
  record_as("python huge", python_read_ms(home, "huge"));
  record_as("python long", python_read_ms(home, "long"));
  const by_cmd = await cmd_pages(home, "long");
  record_as("cmd pages", by_cmd.ms);
  return by_cmd;
}

const sleep = (ms) => new Promise((done) => setTimeout(done, ms));

const seeded = new DataHome("veltrane-bench-seed-");
let home = null;
try {
  const seeding = performance.now();
  seed(seeded);
  console.log(`seeded 1,000 tasks in ${((performance.now() - seeding) / 1000).toFixed(0)} s`);
  const loads = [];
  for (let round = 0; round < reps; round += 1) {
    for (const { label, binary, env, css: rules } of round % 2 === 0 ? builds : builds.toReversed()) {
      home?.remove();
      home = new DataHome("veltrane-bench-");
      cpSync(seeded.path, home.path, { recursive: true });
      loads.push(loadavg()[0]);
      await one_round(label, binary, env, rules);
      loads.push(loadavg()[0]);
    }
    console.log(`round ${round + 1}: ${JSON.stringify(Object.fromEntries(Object.entries(figures).map(([name, values]) => [name, Math.round(values.at(-1))])))}`);
  }
  for (const { label } of builds) {
    if (builds.length > 1) console.log(`${label}build:`);
    if (short_only) show("open the 20-event task until painted, ms (aim under 250)", figures[`${label}open short`], "");
    else if (replies) report_replies(label);
    else report(label);
  }
  if (builds.length > 1) {
    console.log("old build ÷ new build, round by round:");
    // Counts (frames over 50 ms) are compared by their sums, not round by round.
    for (const name of Object.keys(figures).filter((each) => each.startsWith("new over "))) {
      const sum = (values) => values.reduce((total, each) => total + each, 0);
      console.log(`  ${name.slice(4)}: old ${sum(figures[`old ${name.slice(4)}`])}, new ${sum(figures[name])} over all rounds`);
    }
    for (const name of Object.keys(figures).filter((each) => each.startsWith("new ") && !each.startsWith("new over "))) {
      const old = figures[`old ${name.slice(4)}`];
      if (old !== undefined) show(`  ${name.slice(4)}`, old.map((value, index) => value / figures[name][index]), "x");
    }
  }
  for (const { label, env } of builds) if (Object.keys(env).length > 0) console.log(`${label}build's environment: ${Object.entries(env).map(([name, value]) => `${name}=${value}`).join(" ")}`);
  show("load average (1 min) at each run's start and end", loads, "");
} finally {
  home?.remove();
  seeded.remove();
}

// One window on `home`, with the floors first.
async function one_round(label, binary, env, rules) {
  const record_as = (name, value) => record(`${label}${name}`, value);
  const by_cmd = short_only ? null : await floors(home, record_as);
  const app = await launch_app({ home, binary, page: "tasks", env: { LANG: "en_US.UTF-8", ...env }, size: { width: 1536, height: 960 } });
  try {
    const { driver } = app;
    await driver.request("POST", `${driver.session}/timeouts`, { script: 900000 });
    await driver.wait_for(`return document.querySelector('.recent-task[data-task-id="huge"]') !== null
      && document.querySelector("textarea.send-text") !== null;`, "the workspace", 120000);
    if (rules !== undefined && rules !== null) {
      await driver.run(`const style = document.createElement("style"); style.textContent = args[0]; document.head.append(style);`, rules);
    }
    await sleep(3000);
    const before = web_process_mib(driver, binary);
    const opens = short_only ? ["short"] : replies ? ["reply", "replies", "reopen reply"] : ["short", "long", "huge"];
    for (const open of opens) {
      const task = open.replace("reopen ", "");
      const recording = perf_dir === null ? [] : await perf_record(driver, binary, `${label}${open}`.replaceAll(" ", "-"));
      const opened = await in_page(driver, open_until_painted, `the ${open} task painted`, task, last_heading(task, TASKS[task].runs - 1), replies ? 1000 : 0, breakdown);
      await Promise.all(recording.map(stop_recording));
      record_as(`open ${open}`, opened.ms);
      record_as(`groups ${open}`, opened.groups);
      if (replies) record_as(`longest frame ${open}`, opened.longest);
      if (replies) record_as(`click frame ${open}`, opened.first);
      if (replies) record_as(`longest after ${open}`, opened.longest_after);
      if (replies) record_as(`over 50 after ${open}`, opened.over_after);
      if (breakdown) console.log(`  ${label}${open}: ${opened.marks.map(([name, at]) => `${name} ${at}`).join(", ")}`);
      if (task === "long") {
        await sleep(3000);
        record_as("memory before", before);
        record_as("memory after", web_process_mib(driver, binary));
      }
    }
    if (!short_only && !replies) {
      const bridge = await in_page(driver, bridge_pages, "the pages through the bridge", "long");
      if (bridge.pages !== by_cmd.pages) throw new Error(`${bridge.pages} pages through the bridge, ${by_cmd.pages} through veltrane-cmd`);
      record_as("bridge pages", bridge.one_at_a_time);
      record_as("bridge pages in flight", bridge.in_flight);
    }
  } finally {
    await app.close();
  }
}

// Starts `perf record` on the window's two processes; resolves once both
// have begun writing.
async function perf_record(driver, binary, name) {
  const pids = { web: web_process_pid(driver, binary), ui: app_process_pid(driver, binary) };
  const recorders = Object.entries(pids).map(([kind, pid]) =>
    spawn("/usr/bin/perf", ["record", "-g", "-F", "2000", "-p", String(pid), "-o", join(perf_dir, `${name}.${kind}.data`)], { stdio: "ignore" }));
  await sleep(500);
  return recorders;
}

function stop_recording(recorder) {
  return new Promise((done) => {
    recorder.on("close", done);
    recorder.kill("SIGINT");
  });
}

function show(label, values, unit) {
  const { min, median, max } = spread(values);
  console.log(`${label}: median ${median.toFixed(2)}${unit} (min ${min.toFixed(2)}, max ${max.toFixed(2)})`);
}

// A build's figure against the floor measured just before its window.
function ratio_to(label) {
  return (name, floor) => figures[`${label}${name}`].map((value, index) => value / figures[`${label}${floor}`][index]);
}

function report_replies(label) {
  const ratio = ratio_to(label);
  for (const [task, what] of [["reply", "the 20-event task with a 50 KB reply"], ["replies", "the 1,000-event task with two 20 KB replies"]]) {
    show(`open ${what} until painted, ms (aim under 250)`, figures[`${label}open ${task}`], "");
    show("  ratio to Python reading its history", ratio(`open ${task}`, `python ${task}`), "x");
    show("  longest frame from the click until a second after, ms (aim at most 50)", figures[`${label}longest frame ${task}`], "");
    show("  the frame that holds the click (the task's frame drawn for it), ms", figures[`${label}click frame ${task}`], "");
    show("  longest frame after that one, ms", figures[`${label}longest after ${task}`], "");
    show("  frames over 50 ms after that one", figures[`${label}over 50 after ${task}`], "");
  }
  show("open the 20-event task again, after the other, until painted, ms", figures[`${label}open reopen reply`], "");
  show("  longest frame from the click until a second after, ms (aim at most 50)", figures[`${label}longest frame reopen reply`], "");
  show("  the frame that holds the click, ms", figures[`${label}click frame reopen reply`], "");
  show("  longest frame after that one, ms", figures[`${label}longest after reopen reply`], "");
  show("  frames over 50 ms after that one", figures[`${label}over 50 after reopen reply`], "");
}

function report(label) {
  const ratio = ratio_to(label);
  const of = (name) => figures[`${label}${name}`];
  show("open the 100,000-event task until painted, ms", of("open huge"), "");
  show("  ratio to Python reading its history (aim at most 3, and under 2,000 ms)", ratio("open huge", "python huge"), "x");
  show("open the 50,050-event task until painted, ms", of("open long"), "");
  show("  ratio to Python reading its history", ratio("open long", "python long"), "x");
  show("open the 20-event task until painted, ms (aim under 250)", of("open short"), "");
  show("the long task's history pages through the bridge one at a time, ms", of("bridge pages"), "");
  // The aim is on the pages as the page reads them; one at a time is the
  // bridge's round trip, shown against the same request through veltrane-cmd.
  show("  ratio to veltrane-cmd one at a time (the round trip)", ratio("bridge pages", "cmd pages"), "x");
  show("  a few in flight, as the page reads them: ratio to veltrane-cmd (aim at most 2)", ratio("bridge pages in flight", "cmd pages"), "x");
  show("web process memory 3 s after opening the long task, MiB", of("memory after"), "");
  show("  ratio to before opening it (aim at most 1.3)", ratio("memory after", "memory before"), "x");
  show("groups in the document after opening the long task", of("groups long"), "");
}
