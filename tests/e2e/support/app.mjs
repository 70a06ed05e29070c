// Starting the window application for an end-to-end test on a data
// directory of its own. Use:
//   const home = new DataHome();                                    // a temporary XDG_DATA_HOME
//   home.seed({ settings: { language: "zh" } });                     // stored through veltrane-cmd save_state
//   const app = await launch_app({ home, env: { LANG: "zh_CN.UTF-8" } });
//   const app = await launch_app({ home, page: "tasks" });           // then the sidebar's "Tasks", past a first run's setup
//   await app.driver.wait_for(`return document.querySelector(".status-bar")?.textContent;`, "the page");
//   await app.close();                                               // ends the session, waits off the bus
//   home.remove();
// With fake agents on PATH and a working directory for the tasks:
//   const home = new AgentHome({ claude: fake_agents.claude, "agent-a": { script: "#!/bin/sh\necho done\n" } });
//   home.seed(workspace(home.work));        // home.bin comes first on the application's PATH
//   const app = await launch_app({ home, env: { LANG: "en_US.UTF-8" } });
// Needs $VELTRANE_APP and $VELTRANE_CMD (set by ctest) and a session bus:
// the application is single-instance, so a launch first waits until the last
// one has left the bus.
import { spawnSync } from "node:child_process";
import { chmodSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, readlinkSync, realpathSync, rmSync, symlinkSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import { Driver, eventually } from "./webdriver.mjs";

export const app_path = process.env.VELTRANE_APP;
export const cmd_path = process.env.VELTRANE_CMD;
export const config = JSON.parse(readFileSync(new URL("../../../config/app.json", import.meta.url), "utf8"));

// The language variables that would outrank LANG in the locale query.
const { LANGUAGE: _language, LC_ALL: _all, LC_MESSAGES: _messages, ...base_env } = process.env;

export class DataHome {
  constructor(prefix = "veltrane-e2e-") {
    this.path = mkdtempSync(join(tmpdir(), prefix));
  }

  get env() {
    return { ...base_env, XDG_DATA_HOME: this.path };
  }

  // The application's own data directory below this home.
  get app_dir() {
    return join(this.path, config.identifier);
  }

  // Sends command requests through veltrane-cmd on this home; gives the answers by id.
  commands(requests) {
    const input = requests.map((request, index) => JSON.stringify({ id: index + 1, ...request })).join("\n") + "\n";
    // A whole workspace's answer outgrows the default 1 MiB of output, which would be cut short.
    const run = spawnSync(cmd_path, [], { env: this.env, input, encoding: "utf8", timeout: 30000, maxBuffer: 1 << 30 });
    if (run.error !== undefined || run.status !== 0) throw new Error(`veltrane-cmd failed: ${run.error?.message ?? run.stderr}`);
    const answers = run.stdout.split("\n").filter(Boolean).map((line) => JSON.parse(line)).filter((line) => "id" in line);
    return requests.map((_, index) => answers.find((answer) => answer.id === index + 1));
  }

  // Stores a whole workspace as the application will load it.
  seed(state) {
    const [answer] = this.commands([{ cmd: "save_state", args: { state } }]);
    if (!answer || !("ok" in answer)) throw new Error(`save_state refused: ${JSON.stringify(answer)}`);
  }

  remove() {
    rmSync(this.path, { recursive: true, force: true });
  }
}

// The agents of the native tests that speak each protocol, to be put on PATH
// under the executable name a runtime asks for.
const fake = (path) => fileURLToPath(new URL(`../../runtime/${path}`, import.meta.url));
export const fake_agents = {
  claude: fake("claude/fake_claude.mjs"),
  codex: fake("codex/fake_app_server.js"),
  kimi: fake("kimi/fake_kimi.mjs"),
  pi: fake("pi/fake_pi.mjs"),
};

// A data home with a bin/ directory of fake agents that comes first on the
// application's PATH, and an empty work/ directory for the tasks. `agents`
// names each executable: a path links to that file, `{ script }` is written
// out as an executable of its own (`add_agent` adds one later).
export class AgentHome extends DataHome {
  constructor(agents = {}, prefix) {
    super(prefix);
    this.bin = join(this.path, "bin");
    this.work = join(this.path, "work");
    mkdirSync(this.bin);
    mkdirSync(this.work);
    for (const [name, agent] of Object.entries(agents)) this.add_agent(name, agent);
  }

  add_agent(name, agent) {
    const file = join(this.bin, name);
    if (typeof agent === "string") {
      symlinkSync(agent, file);
    } else {
      writeFileSync(file, agent.script);
      chmodSync(file, 0o755);
    }
  }

  get env() {
    return { ...super.env, PATH: `${this.bin}:${process.env.PATH}` };
  }
}

// The page's workspace view has loaded and every change is saved.
export const ready_and_saved = `const view = document.querySelector("#workspace");
  return view?.dataset.state === "ready" && view.dataset.saved === "true";`;

function instance_on_bus(env) {
  const answer = spawnSync("gdbus", ["call", "--session", "--dest", "org.freedesktop.DBus", "--object-path",
    "/org/freedesktop/DBus", "--method", "org.freedesktop.DBus.NameHasOwner", config.identifier], { env, encoding: "utf8" });
  return answer.stdout.includes("true");
}

export async function wait_off_bus(env = process.env) {
  await eventually(() => !instance_on_bus(env), "the last instance to leave the session bus", 30000);
}

// The window opens on the goals page: this takes a first run's "Set up
// later" when the setup page shows, then the sidebar's entry for `page`.
export async function open_page(driver, page) {
  const setup = await driver.wait_for(`const root = document.querySelector(".root-view");
    return root && !root.querySelector('.sidebar [data-page="goals"]').disabled && root.dataset.page;`, "the workspace loaded", 60000);
  if (setup === "setup") {
    await driver.click(".setup-later");
    await driver.wait_for(`return document.querySelector(".root-view")?.dataset.page === "goals";`, "the goals page");
  }
  // The sidebar's layout can still shift as the first page fills in, and a
  // click lands where its entry was: click again until the page changes (a
  // short wait that is expected to time out, so not wait_for, whose timeout
  // would take the window's picture).
  const shown = () => driver.run(`return document.querySelector(".root-view")?.dataset.page === args[0];`, page).catch(() => false);
  await eventually(async () => {
    await driver.click(`.sidebar [data-page="${page}"]`);
    return eventually(shown, `the ${page} page`, 3000).catch(() => false);
  }, `the ${page} page`, 30000).catch((error) => driver.explained(error, "its sidebar entry clicked", [`.sidebar [data-page="${page}"]`]));
}

// Launches the application through WebKitWebDriver with the home's
// XDG_DATA_HOME and `env` on top (LANG, for instance); with `page`, then
// opens that page from the sidebar (see open_page); with `size` ({ width,
// height }), the window takes that size first; `binary` replaces the
// application (the window tests' build, for instance).
export async function launch_app({ home, env = {}, page, size, binary = app_path }) {
  const app_env = { ...home.env, ...env };
  await wait_off_bus(app_env);
  const driver = await Driver.start({ env: app_env });
  try {
    await driver.open_session({ binary });
  } catch (error) {
    await driver.stop();
    throw error;
  }
  if (page !== undefined || size !== undefined) {
    try {
      if (size !== undefined) await driver.request("POST", `${driver.session}/window/rect`, size);
      if (page !== undefined) await open_page(driver, page);
    } catch (error) {
      await driver.stop();
      await wait_off_bus(app_env);
      throw error;
    }
  }
  return {
    driver,
    async close() {
      await driver.stop();
      await wait_off_bus(app_env);
    },
  };
}

// The bytes the application's process has read so far (its rchar): the
// process is the driver's child whose program is the application.
export function app_read_bytes(driver) {
  const children = (pid) => readdirSync(`/proc/${pid}/task`).flatMap((task) =>
    readFileSync(`/proc/${pid}/task/${task}/children`, "utf8").split(" ").filter(Boolean));
  const app = children(driver.process.pid).find((pid) => readlinkSync(`/proc/${pid}/exe`) === realpathSync(app_path));
  if (app === undefined) throw new Error("the application's process is not among the driver's children");
  return Number(/^rchar: (\d+)$/m.exec(readFileSync(`/proc/${app}/io`, "utf8"))[1]);
}

// The largest resident size in KiB of the web processes the application
// started (descendants of the driver's process).
export function web_process_rss_kib(root) {
  const parents = new Map();
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const status = readFileSync(`/proc/${entry}/status`, "utf8");
      parents.set(Number(entry), { ppid: Number(/^PPid:\s+(\d+)/m.exec(status)[1]), status });
    } catch {
      // Gone meanwhile.
    }
  }
  const descends = (pid) => {
    for (let at = pid; at > 1; at = parents.get(at)?.ppid ?? 0) if (at === root) return true;
    return false;
  };
  let largest = 0;
  for (const [pid, { status }] of parents) {
    if (!/^Name:\s+WebKitWebProces/m.test(status) || !descends(pid)) continue;
    largest = Math.max(largest, Number(/^VmRSS:\s+(\d+)/m.exec(status)?.[1] ?? 0));
  }
  return largest;
}
