// The run inspector in the real window while a run streams: a task of
// 20,000 stored events (a Claude Code run's replies, Write calls and their
// results) whose agent, the fake Claude Code of the connection tests, then
// prints such lines 100 a second, first
// 30 s with the inspector closed, then 30 s with it open on the execution
// trace of the streaming run, in the same run of the agent. The page's main
// thread is watched by a timer that asks to run every few milliseconds: a
// gap beyond its own cadence is time the thread was busy with other work,
// and a gap of 50 ms or more is a long task. The closed phase begins once the
// page's one-time work is over (the stored run grouped for the artifact
// count, seconds on its own): after a watch of a few seconds that saw no task
// of half a second. Prints both phases and the ratio. Runs as the window
// tests do, on a build:
//   VELTRANE_APP=build/veltrane VELTRANE_CMD=build/veltrane-cmd \
//     xvfb-run -a -s "-screen 0 1920x1080x24" dbus-run-session -- node bench/frontend/inspector/run-window.mjs
import { AgentHome, fake_agents, launch_app } from "../../../tests/e2e/support/app.mjs";
import { KEY } from "../../../tests/e2e/support/webdriver.mjs";

const STORED = 20_000;
const RATE = 100;
const PHASE_S = Number(process.env.PHASE_S ?? 30);
const log = (what) => process.stderr.write(`${new Date().toISOString()} ${what}\n`);
const LONG_TASK_MS = 50;
const created = "2026-01-01T00:00:00.000Z";

// The stored run: the lines the fake agent streams, in turn a reply's text, a
// Write call and its result.
function stored_line(n) {
  const id = `toolu_stored_${n - (n % 3)}`;
  if (n % 3 === 0) return { type: "assistant", message: { role: "assistant", content: [{ type: "text", text: `Step ${n}: compiled module ${n % 97}.` }] } };
  if (n % 3 === 1) return { type: "assistant", message: { role: "assistant", content: [{ type: "tool_use", id, name: "Write", input: { file_path: `src/module-${n % 97}.ts` } }] } };
  return { type: "user", message: { role: "user", content: [{ type: "tool_result", tool_use_id: id, content: "written" }] } };
}

const runtime = { id: "claude", name: "Claude Code", executable: "claude", adapter: "claude", enabled: true, args: [], defaultModel: "" };
const member = { id: "m", name: "Writer", role: "Execution", runtimeId: "claude", modelId: "" };
const home = new AgentHome({ claude: fake_agents.claude });
const at = (index) => new Date(Date.parse(created) + index * 10).toISOString();
home.seed({
  version: 2, goals: [], agents: [], settings: { runtimes: [runtime], models: [], defaultRuntime: "claude", language: "en" },
  tasks: [{
    id: "bench", title: "Inspector benchmark", directory: home.work, workingDirectories: [home.work], mode: "solo",
    members: [member], createdAt: created,
    messages: [{ id: "u0", role: "user", text: "Build it", createdAt: created, runId: "r0" }],
    runs: [{
      id: "r0", createdAt: created, directory: home.work, workingDirectories: [home.work], prompt: "Build it",
      members: [{ ...member, model: "", status: "completed", runtime }],
    }],
    events: Array.from({ length: STORED }, (_, index) => ({
      id: `e${index}`, taskId: "bench", runId: "r0", memberId: "m", timestamp: at(index), kind: "stdout",
      text: `${JSON.stringify(stored_line(index))}\n`,
    })),
  }],
  activeTaskId: "bench",
  onboarding: { version: 1, completedAt: created, outcome: "manual", managedRuntimes: [] },
});

// Watches the main thread for `seconds` in the background: the gaps between
// the probe's turns, summed up once the time is over.
const watch = `const [seconds, long_ms] = args;
  const gaps = [];
  window.__watch = null;
  const start = performance.now();
  let last = start;
  const probe = () => {
    const now = performance.now();
    gaps.push(now - last);
    last = now;
    if (now - start < seconds * 1000) {
      setTimeout(probe, 0);
      return;
    }
    const wall = gaps.reduce((sum, gap) => sum + gap, 0);
    const cadence = gaps.toSorted((a, b) => a - b)[Math.floor(gaps.length / 10)];
    const busy = gaps.reduce((sum, gap) => sum + Math.max(0, gap - cadence), 0);
    const long = gaps.filter((gap) => gap >= long_ms);
    window.__watch = { wall, cadence, busy: busy / wall, long_tasks: long.length,
      long_share: long.reduce((sum, gap) => sum + gap, 0) / wall, longest: Math.max(...gaps) };
  };
  setTimeout(probe, 0);`;

async function watched(driver, seconds = PHASE_S) {
  await driver.run(watch, seconds, LONG_TASK_MS);
  return driver.wait_for("return window.__watch;", "the watch", 30 * 60 * 1000);
}

const SETTLE_WATCH_S = 3;
const STREAM_MARGIN_S = 15 * 60;
const SETTLED_LONGEST_MS = 500;

// Watches until the page has settled; gives the seconds that took.
async function settle(driver) {
  const start = performance.now();
  for (let round = 0; round < 60; round += 1) {
    const figures = await watched(driver, SETTLE_WATCH_S);
    if (figures.longest < SETTLED_LONGEST_MS) return (performance.now() - start) / 1000;
  }
  throw new Error("The page never settled while the run streamed");
}

const events_shown = `return document.querySelector("#workspace")?.dataset.state === "ready";`;

const app = await launch_app({ home, page: "tasks", env: { LANG: "en_US.UTF-8" }, size: { width: 1536, height: 960 } });
try {
  const { driver } = app;
  await driver.request("POST", `${driver.session}/timeouts`, { script: 300000 });
  await driver.wait_for(events_shown, "the workspace", 120000);
  log("workspace ready");
  await driver.wait_for(`return document.querySelector("textarea.send-text:not([disabled])") !== null;`, "the send box", 60000);
  log("send box");
  // The stream outlasts both phases however long the page takes to settle:
  // a loaded machine took minutes, and phases after its end watched an idle page.
  await driver.keys("textarea.send-text", `stream:${RATE * (2 * PHASE_S + STREAM_MARGIN_S)}:${RATE}`);
  await driver.keys("textarea.send-text", KEY.CONTROL + KEY.ENTER + KEY.RELEASE);
  await driver.wait_for(`return [...document.querySelectorAll(".message-group[data-role=assistant]")].at(-1)?.textContent.includes("Step 99:");`,
    "the stream to come in", 60000);
  log("streaming");
  const last_step = `const texts = [...document.querySelectorAll(".message-group[data-role=assistant]")].map((group) => group.textContent);
    const steps = [...(texts.at(-1) ?? "").matchAll(/Step (\\d+):/g)];
    return Number(steps.at(-1)?.[1] ?? -1);`;
  const settled_after = await settle(driver);
  log(`settled after ${settled_after.toFixed(1)} s`);
  const steps = [await driver.run(last_step)];
  const closed = await watched(driver);
  steps.push(await driver.run(last_step));
  log(`inspector closed: ${JSON.stringify(closed)}`);
  // A page that cannot keep up with the stream answers late.
  await driver.wait_for(`const toggle = document.querySelector(".inspector-toggle");
    if (toggle !== null && window.__toggled === undefined) {
      window.__toggled = true;
      toggle.click();
    }
    return document.querySelector(".workbench-inspector")?.hasAttribute("inert") === false;`, "the inspector", 30 * 60 * 1000);
  const tab = await driver.run(`return [...document.querySelectorAll(".workbench-inspector [role=tab]")]
    .find((each) => each.textContent.includes("Execution trace"))?.getAttribute("aria-selected");`);
  if (tab !== "true") await driver.click_text(".workbench-inspector [role=tab]", "Execution trace");
  await driver.wait_for(`return document.querySelectorAll(".workbench-inspector [data-index]").length > 0;`, "the trace rows", 30 * 60 * 1000);
  steps.push(await driver.run(last_step));
  const open = await watched(driver);
  steps.push(await driver.run(last_step));
  console.log(`settled after ${settled_after.toFixed(1)} s of streaming; last line shown at each phase's start and end: ${steps.join(", ")}`);
  const still = await driver.run(`return document.querySelector(".task-status, .status-badge")?.textContent ?? "";`);
  const show = (name, figures) => console.log(`${name}: main thread busy ${(figures.busy * 100).toFixed(1)}%, ` +
    `${figures.long_tasks} long tasks (${(figures.long_share * 100).toFixed(1)}% of the time), longest ${figures.longest.toFixed(0)} ms ` +
    `(probe cadence ${figures.cadence.toFixed(1)} ms)`);
  show("inspector closed", closed);
  show("inspector open on the streaming run", open);
  console.log(`ratio open / closed (busy): ${(open.busy / closed.busy).toFixed(2)}; at most 50% busy with it open: ${open.busy <= 0.5}; status at the end: ${still}`);
  if (steps.at(-1) <= steps[0]) console.log("the stream had ended before the phases began: the figures are of an idle page");
} finally {
  await app.close();
  home.remove();
}
