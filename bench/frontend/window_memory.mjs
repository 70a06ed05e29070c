// The memory of the window's web process, for the benchmarks that drive the
// real window through tests/e2e/support.
import { readFileSync, readdirSync, readlinkSync, realpathSync } from "node:fs";
import { app_path } from "../../tests/e2e/support/app.mjs";

// A thread may end between listing and reading: it has no children to give.
function children_of_thread(pid, task) {
  try {
    return readFileSync(`/proc/${pid}/task/${task}/children`, "utf8").split(" ").filter(Boolean);
  } catch (error) {
    if (error.code === "ENOENT" || error.code === "ESRCH") return [];
    throw error;
  }
}

const children = (pid) => readdirSync(`/proc/${pid}/task`).flatMap((task) => children_of_thread(pid, task));

// The application's process id, started by the driver; `binary` is its program.
export function app_process_pid(driver, binary = app_path) {
  return children(driver.process.pid).find((pid) => readlinkSync(`/proc/${pid}/exe`) === realpathSync(binary));
}

// The window's web process's id; `binary` is the application's program.
export function web_process_pid(driver, binary = app_path) {
  const web = children(app_process_pid(driver, binary)).find((pid) => readFileSync(`/proc/${pid}/comm`, "utf8").startsWith("WebKitWebProces"));
  if (web === undefined) throw new Error("no web process among the application's children");
  return web;
}

// The processor time a process has spent, user and system, in seconds.
export function process_cpu_seconds(pid) {
  // The fields after the command's closing parenthesis; utime and stime are the 14th and 15th of the line.
  const fields = readFileSync(`/proc/${pid}/stat`, "utf8").split(") ")[1].split(" ");
  return (Number(fields[11]) + Number(fields[12])) / 100;
}

// The resident memory of the window's web process, in MiB.
export function web_process_mib(driver, binary = app_path) {
  return Number(/^VmRSS:\s+(\d+) kB$/m.exec(readFileSync(`/proc/${web_process_pid(driver, binary)}/status`, "utf8"))[1]) / 1024;
}

// A process's resident memory by kind of mapping, in MiB: the C heap,
// anonymous mappings (the engine's own allocators, its JS heap and JIT code),
// shared memory (buffers shared with the compositor or the UI process), files.
export function resident_by_mapping(pid) {
  const totals = {};
  let kind = "";
  for (const line of readFileSync(`/proc/${pid}/smaps`, "utf8").split("\n")) {
    const mapping = /^[0-9a-f]+-[0-9a-f]+ \S+ \S+ \S+ \d+\s*(.*)$/.exec(line);
    if (mapping !== null) {
      const name = mapping[1];
      kind = name === "" ? "anonymous" : name === "[heap]" ? "heap"
        : /memfd:|\/dev\/shm\/|SYSV|\/dev\/dri\//.test(name) ? "shared" : name.startsWith("[") ? "other" : "files";
      continue;
    }
    const resident = /^Rss:\s+(\d+) kB$/.exec(line);
    if (resident !== null) totals[kind] = (totals[kind] ?? 0) + Number(resident[1]) / 1024;
  }
  return totals;
}
