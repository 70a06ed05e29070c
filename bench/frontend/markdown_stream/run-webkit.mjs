#!/usr/bin/env node
// Streaming benchmark in WebKitGTK: a 200 KB Markdown reply growing by 50
// deltas a second while the workbench shows it; each committed render is
// timed against parsing the same text with remark-parse + remark-gfm alone.
// Needs a display:
//   xvfb-run -a dbus-run-session -- node bench/frontend/markdown_stream/run-webkit.mjs
// The page is a production build of React with its profiler switched on.
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { pathToFileURL } from "node:url";
import { repo, serve } from "../../../tests/e2e/support/minibrowser.mjs";
import { Driver } from "../../../tests/e2e/support/webdriver.mjs";

const frontend = join(repo, "frontend");
const modules = join(frontend, "node_modules");
const vite = await import(pathToFileURL(join(modules, "vite/dist/node/index.js")).href);

const out = mkdtempSync(join(tmpdir(), "veltrane-bench-"));
// The bench module sits outside the page's folder: its packages come from the page's install.
const from_page = (name) => ({ find: new RegExp(`^${name}(/.*)?$`), replacement: join(modules, name) + "$1" });
await vite.build({
  root: frontend,
  configFile: false,
  logLevel: "warn",
  define: { "process.env.NODE_ENV": JSON.stringify("production") },
  resolve: {
    alias: [
      { find: /^react-dom\/client$/, replacement: join(modules, "react-dom/profiling.js") },
      ...["react-dom", "react", "remark-gfm", "remark-parse", "unified", "react-markdown"].map(from_page),
    ],
  },
  esbuild: { jsx: "automatic" },
  build: {
    outDir: out,
    emptyOutDir: true,
    target: "safari16",
    reportCompressedSize: false,
    lib: { entry: join(repo, "bench/frontend/markdown_stream/stream_page.tsx"), formats: ["es"], fileName: () => "module.js" },
  },
});
writeFileSync(join(out, "index.html"), `<!doctype html><meta charset="utf-8"><div id="root"></div>
  <script type="module">import * as loaded from "./module.js"; window.__loaded__ = loaded;</script>`);

const server = await serve({ "/": out });
const driver = await Driver.start();
try {
  await driver.open_session();
  // The first render and the baseline parses of the whole text take a while.
  await driver.request("POST", `${driver.session}/timeouts`, { script: 10 * 60 * 1000 });
  await driver.navigate(server.origin + "/");
  await driver.wait_for("return window.__loaded__ !== undefined;", "the benchmark page");
  const result = await driver.run("return window.__loaded__.run_stream_bench();");
  const ratio = (value) => (value / result.parse_baseline.mean).toFixed(3);
  console.log(JSON.stringify(result, null, 2));
  console.log(`committed renders: ${result.commits.count}, median ${result.commits.p50.toFixed(2)} ms, mean ${result.commits.mean.toFixed(2)} ms, p95 ${result.commits.p95.toFixed(2)} ms, max ${result.commits.max.toFixed(2)} ms`);
  console.log(`parse of the whole ${result.final_bytes}-byte text (remark-parse + remark-gfm): mean ${result.parse_baseline.mean.toFixed(2)} ms`);
  console.log(`ratio to one parse: mean ${ratio(result.commits.mean)}, p95 ${ratio(result.commits.p95)}, max ${ratio(result.commits.max)}`);
} finally {
  await driver.stop();
  server.close();
  rmSync(out, { recursive: true, force: true });
}
