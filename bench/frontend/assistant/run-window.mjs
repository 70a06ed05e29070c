// Typing in the goal assistant's draft editor in the real window, over a
// generated workspace of about 20 MB (360 tasks of 60 long messages and their
// events): each keystroke's time from its keydown to the frame that shows it
// (a task queued from that frame's animation callback runs once the frame is
// painted), at a fast pace (100 ms apart, the draft is stored only after the
// last keystroke) and at a slow one (400 ms apart, the draft is stored
// between keystrokes). Beside it, in the same run, one JSON.stringify of the
// whole stored workspace (load_state) in the page, and the floor: the same
// typing at the same pace into a bare field outside the page's views (no
// React, no store), what the engine takes to show a keystroke in that
// window; rounds alternate with it. Aim: under 16 ms per keystroke, whatever
// the serialisation costs. Runs as the window tests do:
//   VELTRANE_APP=build/veltrane VELTRANE_CMD=build/veltrane-cmd \
//     xvfb-run -a -s "-screen 0 1920x1080x24" dbus-run-session -- node bench/frontend/assistant/run-window.mjs
import { cpus, loadavg } from "node:os";
import { DataHome, launch_app, open_page } from "../../../tests/e2e/support/app.mjs";
import { goal, onboarding_done } from "../../../tests/e2e/support/records.mjs";
import { sleep } from "../../../tests/e2e/support/webdriver.mjs";

const KEYS = 40;
const created = "2026-01-01T00:00:00.000Z";
const runtime = { id: "shell", name: "Shell", executable: "/bin/sh", adapter: "generic", enabled: true, args: ["-c", "{prompt}"], defaultModel: "" };
const paragraph = "The release notes list every change with its reason, the people who reviewed it and the checks it passed. ";

function generated_task(index) {
  const id = `task-${index}`;
  const at = (n) => new Date(Date.parse(created) + n * 1000).toISOString();
  const messages = Array.from({ length: 60 }, (_, n) => ({
    id: `${id}-m${n}`, role: n % 2 === 0 ? "user" : "assistant", kind: "text", text: `${n}: ${paragraph.repeat(6)}`, createdAt: at(n),
  }));
  const run = { id: `${id}-r`, createdAt: created, directory: "/tmp", workingDirectories: ["/tmp"], prompt: "p",
    members: [{ id: "m0", name: "Shell", role: "Execution", runtimeId: "shell", modelId: "", runtime, model: "", status: "completed" }] };
  const events = Array.from({ length: 40 }, (_, n) => ({
    id: `${id}-e${n}`, taskId: id, runId: run.id, memberId: "m0", timestamp: at(n), kind: "stdout", text: `line ${n} ${paragraph}\n`,
  }));
  return {
    id, title: `Task ${index}`, directory: "/tmp", workingDirectories: ["/tmp"], mode: "solo", createdAt: created,
    members: [{ id: "m0", name: "Shell", role: "Execution", runtimeId: "shell", modelId: "" }], messages, runs: [run], events,
  };
}

const goal_id = "goal-0f0e0d0c-0b0a-4908-8706-0504030201aa";
const draft = {
  title: "Ship the release", intent: "", expected: "Every package signed", constraints: "", deadline: "", currentSummary: "",
  criteria: [{ text: "Signed packages", baseline: "None", target: "All", method: "Check signatures" }],
};
const workspace = {
  version: 2, agents: [], onboarding: onboarding_done,
  settings: { runtimes: [runtime], models: [], defaultRuntime: "shell", language: "en" },
  goals: [{ ...goal(goal_id, "Ship the release"), assistant: { taskId: "", input: "", draft, draftGoalVersion: 1, draftStateVersion: 1, proposals: [] } }],
  tasks: Array.from({ length: 360 }, (_, index) => generated_task(index)),
};

// Each keystroke's keydown and the frame painted after its character shows.
// Also the page's longest stall (how late a 10 ms timer fired), which a
// keystroke arriving then waits out.
const watch = `window.keystrokes = [];
  window.stall = 0;
  let due = performance.now() + 10;
  setInterval(() => {
    const now = performance.now();
    window.stall = Math.max(window.stall, now - due);
    due = now + 10;
  }, 10);
  const bare = Object.assign(document.createElement("input"), { className: "bench-floor-field" });
  bare.style.cssText = "position: fixed; left: 8px; bottom: 8px; z-index: 100;";
  document.body.append(bare);
  document.addEventListener("keydown", (event) => {
    const field = event.target;
    if (!(field instanceof HTMLInputElement)) return;
    const start = performance.now();
    const length = field.value.length;
    const shown = () => requestAnimationFrame(() => setTimeout(() => {
      if (field.value.length === length) return shown();
      window.keystrokes.push(performance.now() - start);
    }, 0));
    shown();
  }, true);`;

const percentile = (values, p) => values.toSorted((a, b) => a - b)[Math.min(values.length - 1, Math.floor((values.length - 1) * p))];

const home = new DataHome("veltrane-bench-");
const size = JSON.stringify(workspace).length;
home.seed(workspace);
const app = await launch_app({ home, env: { LANG: "en_US.UTF-8" }, size: { width: 1440, height: 900 } });
const { driver } = app;
try {
  await driver.request("POST", `${driver.session}/timeouts`, { script: 600000 });
  await open_page(driver, "goals");
  await driver.click(`.goal-list-entry[data-goal-id="${goal_id}"]`);
  await driver.click_text(".goal-tabs [role=tab]", "Goal assistant");
  await driver.wait_for(`return document.querySelector(".assistant-draft input[name=draftTitle]")?.value === "Ship the release";`, "the draft", 60000);
  await driver.run(watch);
  const figures = {};
  const fields = { draft: ".assistant-draft input[name=draftTitle]", floor: ".bench-floor-field" };
  for (const [pace, gap] of [["fast", 100], ["slow", 400]]) {
    for (const round of [0, 1]) {
      for (const [name, selector] of Object.entries(fields)) {
        await driver.click(selector);
        await sleep(1000);
        await driver.run("window.keystrokes = []; window.stall = 0;");
        for (let key = 0; key < KEYS / 2; key += 1) {
          await driver.keys(selector, "abcdefghij"[key % 10]);
          await sleep(gap);
        }
        await sleep(1000);
        const { times, stall } = await driver.run("return { times: window.keystrokes, stall: window.stall };");
        const figure = (figures[`${pace} ${name}`] ??= { times: [], stall: 0 });
        figure.times.push(...times);
        figure.stall = Math.max(figure.stall, stall);
      }
    }
  }
  const stringify = await driver.run(`const state = await window.__VELTRANE_IPC__.invoke("load_state");
    const times = [];
    let length = 0;
    for (let round = 0; round < 3; round += 1) {
      const start = performance.now();
      length = JSON.stringify(state).length;
      times.push(performance.now() - start);
    }
    return { length, times };`);
  const one_stringify = percentile(stringify.times, 0.5);
  console.log(`workspace ${(size / 1e6).toFixed(1)} MB generated, ${(stringify.length / 1e6).toFixed(1)} MB stored; load ${loadavg()[0].toFixed(1)} on ${cpus().length} cores`);
  console.log(`one JSON.stringify of the stored workspace in the page: ${one_stringify.toFixed(1)} ms (median of 3)`);
  for (const [pace, gap] of [["fast", 100], ["slow", 400]]) {
    const floor = percentile(figures[`${pace} floor`].times, 0.5);
    for (const name of ["draft", "floor"]) {
      const { times, stall } = figures[`${pace} ${name}`];
      const median = percentile(times, 0.5);
      console.log(`${pace} typing (${gap} ms apart), ${name === "draft" ? "draft editor" : "bare field (floor)"}, ${times.length} keystrokes: `
        + `keystroke to painted frame median ${median.toFixed(1)} ms, p95 ${percentile(times, 0.95).toFixed(1)} ms, max ${Math.max(...times).toFixed(1)} ms; `
        + `longest stall ${stall.toFixed(0)} ms${name === "draft" ? `; ${(median / floor).toFixed(2)}x the floor, ${(median / one_stringify).toFixed(2)}x one stringify (aim under 16 ms)` : ""}`);
    }
  }
} finally {
  await app.close();
  home.remove();
}
