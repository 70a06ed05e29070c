// Starting the window application for an end-to-end test on a data
// directory of its own. Use:
//   const home = new DataHome();                                    // a temporary XDG_DATA_HOME
//   home.seed({ settings: { language: "zh" } });                     // stored through veltrane-cmd save_state
//   const app = await launch_app({ home, env: { LANG: "zh_CN.UTF-8" } });
//   await app.driver.wait_for(`return document.querySelector(".status-bar")?.textContent;`, "the page");
//   await app.close();                                               // ends the session, waits off the bus
//   home.remove();
// Needs $VELTRANE_APP and $VELTRANE_CMD (set by ctest) and a session bus:
// the application is single-instance, so a launch first waits until the last
// one has left the bus.
import { spawnSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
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
    const run = spawnSync(cmd_path, [], { env: this.env, input, encoding: "utf8", timeout: 30000 });
    if (run.status !== 0) throw new Error(`veltrane-cmd failed: ${run.stderr}`);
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

function instance_on_bus(env) {
  const answer = spawnSync("gdbus", ["call", "--session", "--dest", "org.freedesktop.DBus", "--object-path",
    "/org/freedesktop/DBus", "--method", "org.freedesktop.DBus.NameHasOwner", config.identifier], { env, encoding: "utf8" });
  return answer.stdout.includes("true");
}

export async function wait_off_bus(env = process.env) {
  await eventually(() => !instance_on_bus(env), "the last instance to leave the session bus", 30000);
}

// Launches the application through WebKitWebDriver with the home's
// XDG_DATA_HOME and `env` on top (LANG, for instance).
export async function launch_app({ home, env = {} }) {
  const app_env = { ...home.env, ...env };
  await wait_off_bus(app_env);
  const driver = await Driver.start({ env: app_env });
  try {
    await driver.open_session({ binary: app_path });
  } catch (error) {
    await driver.stop();
    throw error;
  }
  return {
    driver,
    async close() {
      await driver.stop();
      await wait_off_bus(app_env);
    },
  };
}
