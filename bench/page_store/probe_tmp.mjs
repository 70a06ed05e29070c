import { DataHome, launch_app } from "../../tests/e2e/support/app.mjs";
import { module_script } from "../../tests/e2e/support/minibrowser.mjs";
const settings = { runtimes: [{ id: "codex", name: "Codex", executable: "codex", adapter: "codex", enabled: true, args: [], defaultModel: "" }], models: [] };
const home = new DataHome("veltrane-bench-");
const member = { id: "m", name: "Codex", role: "Execution", runtimeId: "codex", modelId: "", runtime: settings.runtimes[0], model: "", status: "completed" };
const events = Array.from({ length: 100000 }, (_, n) => ({
  id: `e${n}`, taskId: "t", runId: "r", memberId: "m", timestamp: new Date(Date.UTC(2026, 0, 1) + n).toISOString(),
  kind: "stdout", text: JSON.stringify({ type: "item.completed", item: { type: "agent_message", text: `line ${n}` } }),
}));
const runs = [{ id: "r", createdAt: "2026-01-01T00:00:00.000Z", directory: "/w", workingDirectories: ["/w"], prompt: "", members: [member] }];
home.seed({ version: 2, goals: [], agents: [], settings, tasks: [{ id: "t", title: "t", directory: "/w", workingDirectories: ["/w"], mode: "solo", members: [], createdAt: "2026-01-01T00:00:00.000Z", messages: [], runs, events }] });
const app = await launch_app({ home });
try {
  await app.driver.request("POST", `${app.driver.session}/timeouts`, { script: 600000 });
  await app.driver.wait_for(`return window.__VELTRANE_IPC__ !== undefined;`, "the page", 30000);
  const code = await module_script("bench/page_store/probe_tmp.ts");
  for (let i = 0; i < 2; i++) console.log(JSON.stringify(await app.driver.run(`${code}; return page_module.probe("t");`), (k, v) => typeof v === "number" ? Math.round(v) : v));
} finally { await app.close(); home.remove(); }
