// A benchmark page for WebKitGTK: the module `entry` (outside the page's
// folder; its packages come from the page's install) built with production
// React, served from 127.0.0.1 and opened in MiniBrowser through
// WebKitWebDriver. Gives the driver and the close. `profiling` switches
// React's profiler on, at the cost of timing every component it renders;
// React's scheduler is always the timed one (timed_scheduler.js).
import { existsSync, mkdtempSync, readdirSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { pathToFileURL } from "node:url";
import { repo, serve } from "../../tests/e2e/support/minibrowser.mjs";
import { Driver } from "../../tests/e2e/support/webdriver.mjs";

// The window draws pages on the processor, and puts them together without
// OpenGL, where OpenGL has no graphics device under it
// (platform/graphics_device.cpp); the benchmark's browser draws as the
// window would on this machine. Says which.
function drawing_as_the_window() {
  const software = ["1", "true", "yes", "y"].includes(process.env.LIBGL_ALWAYS_SOFTWARE ?? "");
  const device = existsSync("/dev/nvidiactl") || (existsSync("/dev/dri") && readdirSync("/dev/dri").some((name) => name.startsWith("renderD")));
  const env = { ...process.env };
  if (software || !device) {
    env.WEBKIT_SKIA_ENABLE_CPU_RENDERING ??= "1";
    env.WEBKIT_DISABLE_COMPOSITING_MODE ??= "1";
  }
  const drawing = env.WEBKIT_SKIA_ENABLE_CPU_RENDERING === "1" ? "on the processor" : "through OpenGL";
  const composing = env.WEBKIT_DISABLE_COMPOSITING_MODE === "1" ? "without OpenGL" : "through OpenGL";
  return { env, drawing: `${drawing}, put together ${composing}` };
}

export async function open_bench_page(entry, { profiling = true } = {}) {
  const frontend = join(repo, "frontend");
  const modules = join(frontend, "node_modules");
  const vite = await import(pathToFileURL(join(modules, "vite/dist/node/index.js")).href);
  const out = mkdtempSync(join(tmpdir(), "veltrane-bench-"));
  const from_page = (name) => ({ find: new RegExp(`^${name}(/.*)?$`), replacement: join(modules, name) + "$1" });
  await vite.build({
    root: frontend,
    configFile: false,
    logLevel: "warn",
    define: { "process.env.NODE_ENV": JSON.stringify("production") },
    resolve: {
      alias: [
        ...(profiling ? [{ find: /^react-dom\/client$/, replacement: join(modules, "react-dom/profiling.js") }] : []),
        { find: /^scheduler$/, replacement: join(repo, "bench/frontend/timed_scheduler.js") },
        { find: /^scheduler-original$/, replacement: join(modules, "scheduler/index.js") },
        ...["react-dom", "react", "remark-gfm", "remark-parse", "unified", "react-markdown"].map(from_page),
      ],
    },
    // Component names survive minifying, so the render breakdown can name them.
    esbuild: { jsx: "automatic", keepNames: true },
    build: {
      outDir: out,
      emptyOutDir: true,
      target: "safari16",
      reportCompressedSize: false,
      lib: { entry: join(repo, entry), formats: ["es"], fileName: () => "module.js" },
    },
  });
  // The page's stylesheets, which a library build leaves beside the module:
  // layout and paint cost what they cost in the window.
  const styles = readdirSync(out).filter((name) => name.endsWith(".css")).map((name) => `<link rel="stylesheet" href="./${name}">`).join("");
  writeFileSync(join(out, "index.html"), `<!doctype html><meta charset="utf-8">${styles}<div id="root"></div>
  <script type="module">import * as loaded from "./module.js"; window.__loaded__ = loaded;</script>`);

  const server = await serve({ "/": out });
  const { env, drawing } = drawing_as_the_window();
  console.log(`The page is drawn ${drawing}.`);
  const driver = await Driver.start({ env });
  const close = async () => {
    await driver.stop();
    server.close();
    rmSync(out, { recursive: true, force: true });
  };
  try {
    await driver.open_session();
    await driver.request("POST", `${driver.session}/timeouts`, { script: 10 * 60 * 1000 });
    await driver.navigate(server.origin + "/");
    await driver.wait_for("return window.__loaded__ !== undefined;", "the benchmark page");
  } catch (error) {
    await close();
    throw error;
  }
  return { driver, close };
}
