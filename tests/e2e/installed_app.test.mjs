// `cmake --install` into a temporary prefix gives what a Linux desktop needs:
// the executable, a valid desktop entry named after the bundle identifier,
// the icon in the theme's sizes; and the installed application starts on its
// own and shows its window with the application's icon.
import { after, test } from "node:test";
import assert from "node:assert/strict";
import { spawn, spawnSync } from "node:child_process";
import { accessSync, constants, mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { config } from "./support/app.mjs";

const prefix = mkdtempSync(join(tmpdir(), "veltrane-prefix-"));
after(() => rmSync(prefix, { recursive: true, force: true }));

const run = (program, args, options = {}) => spawnSync(program, args, { encoding: "utf8", ...options });

// Width and height from a PNG's header.
function png_size(path) {
  const bytes = readFileSync(path);
  assert.equal(bytes.subarray(1, 4).toString(), "PNG", path);
  return [bytes.readUInt32BE(16), bytes.readUInt32BE(20)];
}

test("the installed application, its desktop entry and its icons", async () => {
  const install = run("cmake", ["--install", process.env.VELTRANE_BUILD_DIR, "--prefix", prefix]);
  assert.equal(install.status, 0, install.stdout + install.stderr);

  const executable = join(prefix, "bin", "veltrane");
  accessSync(executable, constants.X_OK);

  const entry_path = join(prefix, "share", "applications", `${config.identifier}.desktop`);
  const validation = run("desktop-file-validate", [entry_path]);
  assert.equal(validation.status, 0, validation.stdout + validation.stderr);
  assert.equal(validation.stdout + validation.stderr, "", "no warnings either");
  const entry = Object.fromEntries(readFileSync(entry_path, "utf8").split("\n").filter((line) => line.includes("="))
    .map((line) => [line.slice(0, line.indexOf("=")), line.slice(line.indexOf("=") + 1)]));
  assert.equal(entry.Name, config.productName);
  assert.equal(entry.Comment, config.description);
  assert.equal(entry.Exec, `"${executable}"`);
  assert.equal(entry.Icon, config.identifier);

  const theme = join(prefix, "share", "icons", "hicolor");
  for (const size of [16, 24, 32, 48, 64, 128, 256, 512]) {
    assert.deepEqual(png_size(join(theme, `${size}x${size}`, "apps", `${config.identifier}.png`)), [size, size]);
  }
  assert.match(readFileSync(join(theme, "scalable", "apps", `${config.identifier}.svg`), "utf8"), /^<svg /);

  // Started from the prefix alone: the window shows the page, carries the
  // 32 by 32 icon and the class the entry names.
  const data_home = mkdtempSync(join(tmpdir(), "veltrane-installed-"));
  const app = spawn(executable, [], {
    env: { ...process.env, XDG_DATA_HOME: data_home, VELTRANE_REPORT_FIRST_RENDER: "1" },
    stdio: ["ignore", "ignore", "pipe"],
  });
  let errors = "";
  const rendered = new Promise((resolve, reject) => {
    app.stderr.on("data", (chunk) => {
      errors += chunk;
      if (errors.includes("first-render ")) resolve();
    });
    setTimeout(() => reject(new Error(`no first render within 60 s: ${errors}`)), 60000).unref();
  });
  const exited = new Promise((resolve) => app.on("exit", resolve));
  try {
    await rendered;
    const window_properties = run("xprop", ["-name", config.productName, "WM_CLASS", "_NET_WM_ICON"]);
    assert.equal(window_properties.status, 0, window_properties.stderr);
    assert.match(window_properties.stdout, new RegExp(`^WM_CLASS\\(STRING\\) = "veltrane", "${entry.StartupWMClass}"$`, "m"));
    assert.match(window_properties.stdout, /^_NET_WM_ICON\(CARDINAL\) = \s*Icon \(32 x 32\):$/m);
  } finally {
    app.kill("SIGTERM");
    await exited;
    rmSync(data_home, { recursive: true, force: true });
  }
});
