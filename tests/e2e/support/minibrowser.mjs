// The page in WebKitGTK's MiniBrowser (WebKitWebDriver's default browser),
// served from 127.0.0.1: the built page as a browser preview, and page
// modules or whole Vitest files run inside WebKit. Use:
//   const preview = await Preview.open({ dist: process.env.VELTRANE_PAGE_DIST });
//   await preview.driver.navigate(preview.origin + "/");                 // the built page
//   const out = await preview.call_module("frontend/src/shell/web_link.ts", "normalize_web_link", "HTTP://A");
//   const outcomes = await preview.run_vitest_file("frontend/src/text/time.test.ts");
//   const code = await module_script("frontend/src/shell/web_link.ts");   // for a page that loads nothing else
//   await driver.run(`${code}; return page_module.normalize_web_link(args[0]);`, "HTTP://A");
//   // outcomes: [{ name, passed, error? }], one per test of the file
//   await preview.close();
// Modules are bundled with the page's own Vite (TypeScript, JSX, JSON), under
// the page's origin, so they share its local storage. A Vitest file runs
// through frontend/src/test-support/webkit_vitest.ts (describe, it, expect,
// vi.fn); it must not need Node, jsdom or module mocks.
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync, existsSync, statSync } from "node:fs";
import { createServer } from "node:http";
import { tmpdir } from "node:os";
import { extname, isAbsolute, join, normalize, resolve, sep } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";
import { Driver } from "./webdriver.mjs";

export const repo = fileURLToPath(new URL("../../../", import.meta.url));
const frontend = join(repo, "frontend");

const content_types = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".mjs": "text/javascript; charset=utf-8",
  ".css": "text/css; charset=utf-8",
  ".json": "application/json",
  ".wasm": "application/wasm",
  ".png": "image/png",
  ".svg": "image/svg+xml",
  ".ttf": "font/ttf",
};

// Serves files below `roots` (URL prefix → directory); "/" ends in index.html.
export async function serve(roots) {
  const server = createServer((request, response) => {
    const path = decodeURIComponent(new URL(request.url, "http://127.0.0.1").pathname);
    const prefix = Object.keys(roots).filter((p) => path.startsWith(p)).sort((a, b) => b.length - a.length)[0];
    let file = prefix === undefined ? undefined : normalize(join(roots[prefix], path.slice(prefix.length)));
    if (file && !file.startsWith(resolve(roots[prefix]) + sep) && file !== resolve(roots[prefix])) file = undefined;
    if (file && existsSync(file) && statSync(file).isDirectory()) file = join(file, "index.html");
    if (!file || !existsSync(file)) {
      response.statusCode = 404;
      response.end();
      return;
    }
    response.setHeader("Content-Type", content_types[extname(file)] ?? "application/octet-stream");
    response.setHeader("Cache-Control", "no-store");
    response.end(readFileSync(file));
  });
  await new Promise((done) => server.listen(0, "127.0.0.1", done));
  return { origin: `http://127.0.0.1:${server.address().port}`, close: () => { server.closeAllConnections(); server.close(); } };
}

let vite;
async function vite_build(options) {
  vite ??= await import(pathToFileURL(join(frontend, "node_modules/vite/dist/node/index.js")).href);
  await vite.build({ root: frontend, configFile: false, logLevel: "warn", ...options });
}

// Bundles `entry` (absolute, or relative to the repository) into `out_dir`/module.js as
// one ES module for WebKit (or, with `script`, a classic script that defines
// `page_module`). With `vitest`, "vitest" resolves to the WebKit stand-in.
async function bundle(entry, out_dir, { vitest = false, script = false } = {}) {
  const alias = vitest ? { vitest: join(frontend, "src/test-support/webkit_vitest.ts") } : {};
  await vite_build({
    define: { "process.env.NODE_ENV": JSON.stringify("development") },
    resolve: { alias },
    esbuild: { jsx: "automatic" },
    build: {
      outDir: out_dir,
      emptyOutDir: true,
      target: "safari16",
      minify: false,
      reportCompressedSize: false,
      lib: {
        entry: isAbsolute(entry) ? entry : join(repo, entry),
        formats: [script ? "iife" : "es"],
        name: "page_module",
        fileName: () => "module.js",
      },
    },
  });
}

// A page module as the text of a classic script defining `page_module`: to
// run inside a page whose own policy loads nothing else (the application's
// window), as the body of a WebDriver script.
export async function module_script(entry) {
  const dir = mkdtempSync(join(tmpdir(), "veltrane-webkit-"));
  try {
    await bundle(entry, dir, { script: true });
    return readFileSync(join(dir, "module.js"), "utf8");
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

export class Preview {
  // Starts MiniBrowser through WebKitWebDriver and serves `dist` (the built
  // page) at the origin's root, bundled modules below /__webkit__/.
  static async open({ dist, env = process.env } = {}) {
    const work = mkdtempSync(join(tmpdir(), "veltrane-webkit-"));
    const roots = { "/__webkit__/": work };
    if (dist) roots["/"] = dist;
    const server = await serve(roots);
    const driver = await Driver.start({ env });
    try {
      await driver.open_session();
    } catch (error) {
      await driver.stop();
      server.close();
      throw error;
    }
    return new Preview(driver, server, work);
  }

  constructor(driver, server, work) {
    this.driver = driver;
    this.server = server;
    this.origin = server.origin;
    this.work = work;
    this.bundles = 0;
  }

  // Bundles `entry` and loads it in a page of its own; gives the bundle's URL.
  async load_module(entry, options) {
    const name = `bundle-${++this.bundles}`;
    const dir = join(this.work, name);
    mkdirSync(dir);
    await bundle(entry, dir, options);
    writeFileSync(join(dir, "index.html"), `<!doctype html><meta charset="utf-8"><div id="root"></div>
      <script type="module">import * as loaded from "./module.js"; window.__loaded__ = loaded;</script>`);
    await this.driver.navigate(`${this.origin}/__webkit__/${name}/`);
    await this.driver.wait_for(`return window.__loaded__ !== undefined;`, `the module ${entry}`);
  }

  // Calls an exported function of a page module inside WebKit; gives its
  // (awaited, JSON-copied) result.
  async call_module(entry, name, ...args) {
    await this.load_module(entry);
    return this.driver.run(`return window.__loaded__[args[0]](...args[1]);`, name, args);
  }

  // Runs a Vitest file inside WebKit; gives one outcome per test.
  async run_vitest_file(entry) {
    const runner = join(this.work, `runner-${this.bundles + 1}.ts`);
    writeFileSync(runner, `import ${JSON.stringify(isAbsolute(entry) ? entry : join(repo, entry))};
      export { run_collected_tests } from ${JSON.stringify(join(frontend, "src/test-support/webkit_vitest.ts"))};`);
    await this.load_module(runner, { vitest: true });
    return this.driver.run(`return window.__loaded__.run_collected_tests();`);
  }

  async close() {
    await this.driver.stop();
    this.server.close();
    rmSync(this.work, { recursive: true, force: true });
  }
}
