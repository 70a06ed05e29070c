// The workspace store's benchmarks inside WebKitGTK, each as a ratio against
// a baseline of the same run:
//   - a save of 500 tasks with 50,000 messages: prepare + stringify against stringify (MiniBrowser);
//   - 100,000 stored events paged into a ready task through the real bridge,
//     against fetching the same pages without applying them (the application);
//   - a 1,000-task summary from the store's start to its first published state (the application).
// Run under Xvfb and a session bus, after a build:
//   VELTRANE_APP=build/src/app/veltrane VELTRANE_CMD=build/src/app/veltrane-cmd \
//     xvfb-run -a dbus-run-session node bench/page_store/run_page_store_bench.mjs
import { DataHome, launch_app } from "../../tests/e2e/support/app.mjs";
import { Preview, module_script } from "../../tests/e2e/support/minibrowser.mjs";

const module = "bench/page_store/store_bench.ts";
const settings = {
  runtimes: [{ id: "codex", name: "Codex", executable: "codex", adapter: "codex", enabled: true, args: [], defaultModel: "" },
    { id: "kimi", name: "Kimi CLI", executable: "kimi", adapter: "kimi", enabled: false, args: [], defaultModel: "" }],
  models: [],
};
const task = (id, extra = {}) => ({
  id, title: id, directory: "/w", workingDirectories: ["/w"], mode: "solo", members: [], createdAt: "2026-01-01T00:00:00.000Z",
  messages: [], runs: [], events: [], ...extra,
});

// A 30 MB workspace takes its time on a busy machine: no script deadline to speak of.
const patient = (driver) => driver.request("POST", `${driver.session}/timeouts`, { script: 600000 });

async function in_app(home, call) {
  const app = await launch_app({ home });
  try {
    await patient(app.driver);
    await app.driver.wait_for(`return window.__VELTRANE_IPC__ !== undefined;`, "the page", 30000);
    const code = await module_script(module);
    return await app.driver.run(`${code}; return page_module.${call};`);
  } finally {
    await app.close();
  }
}

const preview = await Preview.open();
try {
  await patient(preview.driver);
  const save = await preview.call_module(module, "bench_save_prepare");
  console.log(`save of ${(save.bytes / 1e6).toFixed(1)} MB: prepare + stringify ${save.save_ms.toFixed(1)} ms, ` +
    `stringify ${save.stringify_ms.toFixed(1)} ms, ratio ${save.ratio.toFixed(2)}`);
} finally {
  await preview.close();
}

const history_home = new DataHome("veltrane-bench-");
try {
  const member = { id: "m", name: "Codex", role: "Execution", runtimeId: "codex", modelId: "", runtime: settings.runtimes[0], model: "", status: "completed" };
  const events = Array.from({ length: 100000 }, (_, n) => ({
    id: `e${n}`, taskId: "t", runId: "r", memberId: "m", timestamp: new Date(Date.UTC(2026, 0, 1) + n).toISOString(),
    kind: "stdout", text: JSON.stringify({ type: "item.completed", item: { type: "agent_message", text: `line ${n}` } }),
  }));
  const runs = [{ id: "r", createdAt: "2026-01-01T00:00:00.000Z", directory: "/w", workingDirectories: ["/w"], prompt: "", members: [member] }];
  history_home.seed({ version: 2, goals: [], agents: [], settings, tasks: [task("t", { runs, events })] });
  const history = await in_app(history_home, `bench_history("t")`);
  console.log(`history of ${history.events} events: ready ${history.ready_ms.toFixed(0)} ms, ` +
    `pages alone ${history.fetch_ms.toFixed(0)} ms, ratio ${history.ratio.toFixed(2)}`);
} finally {
  history_home.remove();
}

const summary_home = new DataHome("veltrane-bench-");
try {
  const tasks = Array.from({ length: 1000 }, (_, n) => task(`t${n}`, {
    messages: [{ id: `m${n}`, role: "user", text: "hello", createdAt: "2026-01-01T00:00:00.000Z" }],
  }));
  summary_home.seed({ version: 2, goals: [], agents: [], settings, tasks });
  const summary = await in_app(summary_home, `bench_summary_start()`);
  console.log(`summary of ${summary.tasks} tasks: first published state after ${summary.ms.toFixed(0)} ms (limit 1500)${summary.error ? `, error ${summary.error}` : ""}`);
} finally {
  summary_home.remove();
}
