// The PDF preview in the real window: how long the first page of a 300 MB
// PDF takes to draw, and how much of the file the application reads for it,
// against the first page of a 100 KB one-page PDF in the same run; and one
// 1 MiB range through the command bridge against 1 MiB fetched from the
// page's own assets. Both files' pages sit at their end, behind padding
// written as a hole. Runs as the window tests do, on a build:
//   VELTRANE_APP=build/veltrane VELTRANE_CMD=build/veltrane-cmd \
//     xvfb-run -a -s "-screen 0 1920x1080x24" dbus-run-session -- node bench/frontend/pdf_preview/run-window.mjs [--reps 5]
import { mkdirSync } from "node:fs";
import { join } from "node:path";
import { DataHome, app_read_bytes, launch_app } from "../../../tests/e2e/support/app.mjs";
import { write_pdf } from "../../../tests/e2e/support/pdf_file.mjs";

const reps = Number(process.argv[process.argv.indexOf("--reps") + 1]) || 5;
const MiB = 1_048_576;

const median = (values) => values.toSorted((a, b) => a - b)[Math.floor(values.length / 2)];

// Opens `name` from the artifact list and gives the milliseconds until its first page is drawn.
const open_and_draw = `const [name] = args;
  const before = document.querySelector(".pdf-page canvas");
  const button = [...document.querySelectorAll(".artifact-row-name")].find((each) => each.textContent === name);
  const start = performance.now();
  button.click();
  for (;;) {
    await new Promise((done) => requestAnimationFrame(done));
    const view = document.querySelector(".artifact-preview");
    const page = view?.querySelector(".pdf-page");
    const canvas = page?.querySelector("canvas");
    if (view?.getAttribute("aria-label") === name && canvas && canvas !== before && page.dataset.rendering === undefined) {
      return performance.now() - start;
    }
    const failed = view?.querySelector(".preview-notice")?.textContent;
    if (failed) throw new Error(failed);
    if (performance.now() - start > 60000) throw new Error("no page drawn within a minute");
  }`;

// Milliseconds for one 1 MiB range through the bridge, and for fetching the
// page's entry chunk from its own assets, each per MiB.
const transfer = `const [directory, path, rounds] = args;
  // The page's entry chunk, the largest asset its document names.
  const asset_url = document.querySelector("script[type=module][src]").src;
  const bridge = [];
  const asset = [];
  for (let round = 0; round < rounds; round += 1) {
    let start = performance.now();
    const bytes = await window.__VELTRANE_IPC__.invoke("read_artifact_pdf_chunk", { directory, path, offset: ${MiB}, length: ${MiB}, allowLarge: false });
    bridge.push((performance.now() - start) / (bytes.byteLength / ${MiB}));
    start = performance.now();
    const fetched = await fetch(asset_url, { cache: "no-store" }).then((answer) => answer.arrayBuffer());
    asset.push((performance.now() - start) / (fetched.byteLength / ${MiB}));
  }
  return { bridge, asset };`;

const home = new DataHome("veltrane-bench-");
const files = join(home.path, "files");
mkdirSync(files);
const big = write_pdf(join(files, "big.pdf"), { pages: 3, padding: 300 * 1_000_000 });
const small = write_pdf(join(files, "small.pdf"), { pages: 1, padding: 100_000 });
const created = "2026-01-01T00:00:00.000Z";
home.seed({
  version: 2, goals: [], agents: [], settings: { runtimes: [], models: [], language: "en" },
  tasks: [{
    id: "bench", title: "PDF preview", directory: files, workingDirectories: [files], mode: "solo", members: [], createdAt: created,
    messages: [], runs: [], events: [],
    artifacts: ["big.pdf", "small.pdf"].map((name) => ({
      id: JSON.stringify(["bench", "", join(files, name)]), name, kind: "file", directory: files, path: name, sourceId: "saved", createdAt: created,
    })),
  }],
  activeTaskId: "bench",
});
const app = await launch_app({ home, page: "tasks", env: { LANG: "en_US.UTF-8" }, size: { width: 1536, height: 960 } });
try {
  const { driver } = app;
  // A loaded machine may take longer than WebDriver's default half minute for a script.
  await driver.request("POST", `${driver.session}/timeouts`, { script: 300000 });
  await driver.click_text(".pane-tabs button", "Artifacts2");
  await driver.wait_for(`return document.querySelectorAll(".artifact-row-name").length === 2;`, "the artifact list");
  // Once, so that the PDF view's chunk and the renderer's worker are loaded before timing.
  await driver.run(open_and_draw, "small.pdf");
  const times = { "big.pdf": [], "small.pdf": [] };
  const read = [];
  for (let rep = 0; rep < reps; rep += 1) {
    // In turn, each opened while the other is shown.
    for (const name of ["big.pdf", "small.pdf"]) {
      const before = app_read_bytes(driver);
      times[name].push(await driver.run(open_and_draw, name));
      if (name === "big.pdf") read.push(app_read_bytes(driver) - before);
    }
  }
  const { bridge, asset } = await driver.run(transfer, files, "big.pdf", reps);
  const [big_ms, small_ms] = [median(times["big.pdf"]), median(times["small.pdf"])];
  console.log(`first page of a ${(big / 1e6).toFixed(0)} MB PDF: ${big_ms.toFixed(0)} ms (median of ${reps}), ` +
    `${(median(read) / MiB).toFixed(2)} MiB read (most ${(Math.max(...read) / MiB).toFixed(2)} MiB)`);
  console.log(`first page of a ${(small / 1e3).toFixed(0)} KB PDF: ${small_ms.toFixed(0)} ms`);
  console.log(`ratio 300 MB / 100 KB: ${(big_ms / small_ms).toFixed(2)}; within 1 s: ${big_ms <= 1000}; at most 4 MiB read: ${Math.max(...read) <= 4 * MiB}`);
  const rate = (ms_per_mib) => (1000 / ms_per_mib) * (MiB / 1e6);
  console.log(`1 MiB through the bridge: ${rate(median(bridge)).toFixed(1)} MB/s; from the page's assets: ${rate(median(asset)).toFixed(1)} MB/s; ` +
    `ratio ${(median(bridge) / median(asset)).toFixed(2)} (time, bridge over asset)`);
} finally {
  await app.close();
  home.remove();
}
