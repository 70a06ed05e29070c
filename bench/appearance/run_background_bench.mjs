// The background image in the real window: a 20 MiB JPEG from the native
// read (`read_background_image`, the asset address) to decoded, as the page's
// background load does it, against decode() of the asset address alone in
// the same run (the page's content policy keeps fetch() off the asset
// scheme). Each round reads two fresh copies, in alternating order, so that
// neither side meets a cached image. Reported as a ratio of medians.
// Run under Xvfb and a session bus, after a build:
//   VELTRANE_APP=build/veltrane VELTRANE_CMD=build/veltrane-cmd \
//     xvfb-run -a dbus-run-session node bench/appearance/run_background_bench.mjs
import { spawnSync } from "node:child_process";
import { copyFileSync, mkdirSync, statSync } from "node:fs";
import { join } from "node:path";
import { DataHome, launch_app } from "../../tests/e2e/support/app.mjs";

const ROUNDS = 5;
const home = new DataHome();
const dir = join(home.app_dir, "appearance", "backgrounds", "0f8fad5b-d9cb-469f-a165-70867728950e");
mkdirSync(dir, { recursive: true });
const image = join(dir, "large.jpg");
// Noise compresses badly: a 20 MiB JPEG of a modest pixel count.
const made = spawnSync("convert", ["-size", "3650x2700", "xc:", "+noise", "Random", "-quality", "95", image]);
if (made.status !== 0) throw new Error(`convert failed: ${made.stderr}`);
const copies = Array.from({ length: 2 * ROUNDS }, (_, index) => {
  const copy = join(dir, `large-${index}.jpg`);
  copyFileSync(image, copy);
  return copy;
});
home.seed({ version: 2, goals: [], agents: [], tasks: [], settings: { runtimes: [], models: [], language: "en" },
  onboarding: { version: 1, completedAt: "2026-01-01T00:00:00.000Z", outcome: "manual", managedRuntimes: [] } });

const app = await launch_app({ home, env: { LANG: "en_US.UTF-8" } });
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
try {
  await app.driver.wait_for(`return document.querySelector("#workspace")?.dataset.state === "ready";`, "the workspace", 60000);
  await app.driver.request("POST", `${app.driver.session}/timeouts`, { script: 600000 });
  const times = await app.driver.run(`
    const ipc = window.__VELTRANE_IPC__;
    const asset = (path) => "asset://localhost" + path.split("/").map(encodeURIComponent).join("/");
    const shown = async (url) => {
      const image = new Image();
      image.src = url;
      await image.decode();
    };
    const read_and_show = async (path) => {
      const start = performance.now();
      const found = await ipc.invoke("read_background_image", { path }).catch((error) => { throw new Error(JSON.stringify(error)); });
      await shown(asset(found.path));
      return performance.now() - start;
    };
    const show = async (path) => {
      const start = performance.now();
      await shown(asset(path));
      return performance.now() - start;
    };
    const page = [], baseline = [];
    for (let round = 0; round < args[0].length / 2; round += 1) {
      const [mine, theirs] = [args[0][2 * round], args[0][2 * round + 1]];
      if (round % 2 === 0) {
        page.push(await read_and_show(mine));
        baseline.push(await show(theirs));
      } else {
        baseline.push(await show(theirs));
        page.push(await read_and_show(mine));
      }
    }
    return { page, baseline };`, copies);
  const page = median(times.page);
  const baseline = median(times.baseline);
  console.log(`background image ${(statSync(image).size / 1048576).toFixed(1)} MiB: read and decoded ${page.toFixed(1)} ms, `
    + `decode of the asset address ${baseline.toFixed(1)} ms, ratio ${(page / baseline).toFixed(2)} (aim ≤ 1.3)`);
} finally {
  await app.close();
  home.remove();
}
