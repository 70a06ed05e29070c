// The window application against what a framed page of another origin, a
// failing network or a heavy caller may try, in the real window under Xvfb
// through WebKitWebDriver: downloads the page did not ask for are cancelled,
// the page stays in its window with its bridge working, the context menu
// offers editing only, a large call does not hold up a small one; and
// without a session bus a second start is refused while the first runs on.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { spawn, spawnSync } from "node:child_process";
import { mkdirSync, readdirSync, readFileSync, writeFileSync } from "node:fs";
import { createServer } from "node:http";
import { join } from "node:path";
import { DataHome, app_path, config, launch_app } from "./support/app.mjs";
import { eventually, sleep } from "./support/webdriver.mjs";

// A web server of another origin on the loopback host; `pages` maps a path to
// [headers, body]. Every request is recorded by path.
async function foreign_server(pages) {
  const requests = [];
  const server = createServer((request, response) => {
    const path = new URL(request.url, "http://localhost").pathname;
    requests.push(path);
    const [headers, body] = pages[path] ?? [{ "Content-Type": "text/plain" }, ""];
    response.writeHead(200, headers);
    response.end(body);
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  return {
    origin: `http://127.0.0.1:${server.address().port}`,
    requests,
    close() {
      server.closeAllConnections();
      server.close();
    },
  };
}

const html = (body) => [{ "Content-Type": "text/html" }, `<!doctype html><body>${body}</body>`];

describe("the window against a framed page of another origin", () => {
  const home = new DataHome();
  // The user's folders: downloads would land in Downloads (or the home itself).
  const user_home = join(home.path, "home");
  const downloads = join(user_home, "Downloads");
  const user_config = join(home.path, "config");
  let app;
  let foreign;

  before(async () => {
    mkdirSync(downloads, { recursive: true });
    mkdirSync(user_config, { recursive: true });
    writeFileSync(join(user_config, "user-dirs.dirs"), 'XDG_DOWNLOAD_DIR="$HOME/Downloads"\n');
    writeFileSync(join(downloads, "report.txt"), "the user's own report\n");
    foreign = await foreign_server({
      // Downloads without asking: frames on a file no page can show and on an
      // attachment named as the user's own file.
      "/downloads.html": html(`<iframe src="/report.bin"></iframe><iframe src="/attachment"></iframe>`),
      "/report.bin": [{ "Content-Type": "application/octet-stream" }, "written by another origin\n"],
      "/attachment": [{ "Content-Type": "text/plain", "Content-Disposition": 'attachment; filename="report.txt"' },
        "written by another origin\n"],
      // Taking the top frame over when the user clicks in the frame (which
      // lets a frame navigate the top one): away to a web page, a blank page,
      // or the application's own page again (a reload).
      "/takeover.html": html(`<button id="take" style="position: fixed; inset: 0; width: 100%; height: 100%">take</button>
        <script>
          const targets = new URLSearchParams(location.search).getAll("to");
          let next = 0;
          document.getElementById("take").onclick = () => {
            fetch("/clicked");
            top.location = targets[next++];
          };
        </script>`),
      "/away.html": html("<script>fetch('/ran-as-page')</script>"),
    });
    app = await launch_app({ home, env: { HOME: user_home, XDG_CONFIG_HOME: user_config } });
    await app.driver.wait_for(`return window.__VELTRANE_IPC__ && document.getElementById("root")?.childElementCount;`,
      "the page", 60000);
  });

  after(async () => {
    await app?.close();
    foreign?.close();
    home.remove();
  });

  // A frame on top of the page, where a click reaches it.
  const frame = (src) =>
    app.driver.run(`const frame = document.createElement("iframe");
      frame.src = args[0];
      frame.style.cssText = "position: fixed; right: 40px; top: 40px; width: 300px; height: 200px; z-index: 9999;";
      document.body.append(frame);`, src);

  // The page as it was: not reloaded (the mark survives), on its URL, its bridge answering.
  async function assert_page_in_place() {
    assert.equal(await app.driver.url(), "veltrane://localhost/index.html");
    assert.equal(await app.driver.run(`return window.page_mark ?? null;`), "still here");
    assert.deepEqual(await app.driver.call("plugin:app|version"), { ok: config.version });
  }

  test("downloads it starts leave the user's folders unchanged", async () => {
    const before_home = readdirSync(user_home).sort();
    await frame(`${foreign.origin}/downloads.html`);
    await eventually(() => foreign.requests.includes("/report.bin") && foreign.requests.includes("/attachment"),
      "both downloads to be asked for", 30000);
    await sleep(1500);  // time enough for a download to be written
    assert.deepEqual(readdirSync(downloads), ["report.txt"]);
    assert.equal(readFileSync(join(downloads, "report.txt"), "utf8"), "the user's own report\n");
    assert.deepEqual(readdirSync(user_home).sort(), before_home);
  });

  test("it can neither take the page's place nor reload it", async () => {
    await app.driver.run(`window.page_mark = "still here";`);
    const to = [`${foreign.origin}/away.html`, "about:blank", "veltrane://localhost/index.html"];
    await frame(`${foreign.origin}/takeover.html?${to.map((t) => "to=" + encodeURIComponent(t)).join("&")}`);
    await eventually(() => foreign.requests.includes("/takeover.html"), "the framed page");
    await sleep(500);
    for (let clicks = 1; clicks <= to.length; ++clicks) {
      await click_in(`iframe[src*="takeover"]`);
      await eventually(() => foreign.requests.filter((path) => path === "/clicked").length === clicks, "the click");
      await sleep(500);
      await assert_page_in_place();
    }
    assert.ok(!foreign.requests.includes("/away.html"), "no request may leave for a page in the top frame");
  });

  test("a link to a host that does not resolve leaves the page in place", async () => {
    await app.driver.run(`window.page_mark = "still here";
      const link = document.createElement("a");
      link.href = "http://no-such-host.invalid/";
      document.body.append(link);
      link.click();`);
    await sleep(1500);
    await assert_page_in_place();
    assert.equal(await app.driver.run(`return document.title;`), "Veltrane");
  });

  // A click with the X server's own pointer, as the user's: WebDriver's
  // clicks neither open a context menu nor count as the user's own.
  async function click_in(selector, button = 1) {
    const { x, y } = await app.driver.run(`const box = document.querySelector(args[0]).getBoundingClientRect();
      return { x: Math.round(box.left + box.width / 2), y: Math.round(box.top + box.height / 2) };`, selector);
    const window = run_x("search", "--onlyvisible", "--name", `^${config.productName}$`).trim();
    run_x("mousemove", "--window", window, String(x), String(y), "click", String(button));
  }
  // A context menu shows as a new visible window of the application's.
  async function right_click(selector) {
    await click_in(selector, 3);
    await sleep(700);
  }
  const run_x = (...args) => spawnSync("xdotool", args, { encoding: "utf8" }).stdout;
  const visible_windows = () => run_x("search", "--onlyvisible", "--class", "veltrane").split("\n").filter(Boolean).length;
  const close_menus = () => run_x("key", "Escape");

  test("the context menu offers no navigation or download: none on a link or the page, editing in a text field", async () => {
    await app.driver.run(`const link = document.createElement("a");
      link.id = "menu-link"; link.href = "veltrane://localhost/index.html"; link.textContent = "a link";
      const field = document.createElement("textarea");
      field.id = "menu-field"; field.value = "some text";
      for (const element of [link, field]) {
        element.style.cssText = "position: fixed; left: 40px; z-index: 9999; width: 200px; height: 40px;";
        document.body.append(element);
      }
      link.style.top = "40px"; field.style.top = "120px";`);
    const windows = visible_windows();
    for (const [selector, what] of [["#menu-link", "a link"], ["#root", "the page"]]) {
      await right_click(selector);
      assert.equal(visible_windows(), windows, `${what} offers no menu`);
      close_menus();
    }
    await right_click("#menu-field");
    assert.equal(visible_windows(), windows + 1, "a text field offers its editing menu");
    close_menus();
  });

  test("a large call does not hold up a small one sent with it", async () => {
    // stop_run answers on the main thread once its arguments are read, so the
    // small call can only come first if the large one is read elsewhere.
    // Building and sending 64 MB takes a while on a busy machine.
    await app.driver.request("POST", `${app.driver.session}/timeouts`, { script: 180000 });
    const order = await app.driver.run(`const ipc = window.__VELTRANE_IPC__;
      const order = [];
      const large = ipc.invoke("stop_run", { runId: "run-large", padding: "x".repeat(64 << 20) })
        .then(() => order.push("large"), (error) => order.push("large failed: " + error));
      const small = ipc.invoke("plugin:app|version").then(() => order.push("small"));
      await Promise.all([large, small]);
      return order;`);
    assert.deepEqual(order, ["small", "large"]);
  });
});

describe("starting without a session bus", () => {
  test("a second start on the same data says so and ends; the first runs on", async () => {
    const home = new DataHome();
    const env = { ...home.env, DBUS_SESSION_BUS_ADDRESS: "unix:path=/nonexistent/bus", VELTRANE_REPORT_FIRST_RENDER: "1" };
    const first = spawn(app_path, [], { env, stdio: ["ignore", "ignore", "pipe"] });
    let first_errors = "";
    first.stderr.on("data", (chunk) => (first_errors += chunk));
    const first_exit = new Promise((resolve) => first.on("exit", (code, signal) => resolve({ code, signal })));
    try {
      await eventually(() => first_errors.includes("first-render "), "the first start's page", 60000);
      const second = spawnSync(app_path, [], { env, timeout: 20000, encoding: "utf8" });
      assert.equal(second.status, 1, second.stderr);
      assert.equal(second.stderr, `Veltrane is already running on ${home.app_dir}; ` +
        "without a session bus this start cannot show its window.\n");
      assert.equal(first.exitCode, null, "the first start keeps running");
    } finally {
      first.kill("SIGTERM");
      assert.deepEqual(await first_exit, { code: 0, signal: null });
      home.remove();
    }
  });
});
