// The memory of the window's web process, for the benchmarks that drive the
// real window through tests/e2e/support.
import { readFileSync, readdirSync, readlinkSync, realpathSync } from "node:fs";
import { app_path } from "../../tests/e2e/support/app.mjs";

// The resident memory of the window's web process, in MiB.
export function web_process_mib(driver) {
  const children = (pid) => readdirSync(`/proc/${pid}/task`).flatMap((task) =>
    readFileSync(`/proc/${pid}/task/${task}/children`, "utf8").split(" ").filter(Boolean));
  const app = children(driver.process.pid).find((pid) => readlinkSync(`/proc/${pid}/exe`) === realpathSync(app_path));
  const web = children(app).find((pid) => readFileSync(`/proc/${pid}/comm`, "utf8").startsWith("WebKitWebProces"));
  if (web === undefined) throw new Error("no web process among the application's children");
  return Number(/^VmRSS:\s+(\d+) kB$/m.exec(readFileSync(`/proc/${web}/status`, "utf8"))[1]) / 1024;
}
