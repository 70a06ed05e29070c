// The window application end to end, under Xvfb: WebKitWebDriver starts and
// drives the real application; a few starts are made by hand, and one runs
// under a window manager, which moves, resizes, maximises and minimises the
// window for its title bar and buttons. Run by ctest
// inside xvfb-run and dbus-run-session (one session bus for the file, so a
// second launch finds the first instance).
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { spawn, spawnSync } from "node:child_process";
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { createServer } from "node:http";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { DataHome, launch_app } from "./support/app.mjs";
import { Driver, eventually, sleep } from "./support/webdriver.mjs";

const app = process.env.VELTRANE_APP;
const close_request = process.env.VELTRANE_X11_CLOSE;
const config = JSON.parse(readFileSync(new URL("../../config/app.json", import.meta.url), "utf8"));
const data_home = mkdtempSync(join(tmpdir(), "veltrane-e2e-"));
const app_env = { ...process.env, XDG_DATA_HOME: data_home };

describe("the window application driven through WebKitWebDriver", () => {
  let driver;
  const foreign_requests = [];
  const foreign_reports = [];
  let foreign;

  // A web server of another origin: a page that tries to store a workspace
  // through the command scheme and reports how that went, and a page that
  // reports when it runs.
  const foreign_call = `const call = (init) => fetch("ipc://localhost/save_state",
      { method: "POST", body: JSON.stringify({ state: { marker: "foreign" } }), ...init });
    call({ headers: { "Content-Type": "application/json" } })
      .then((r) => report("cors " + r.status), () => report("cors refused"))
      .then(() => call({ mode: "no-cors", headers: { "Content-Type": "text/plain" } }))
      .then((r) => report("simple " + r.type), () => report("simple refused"))
      .then(() => window.webkit.messageHandlers.veltraneInvoke.postMessage(["guessed", "save_state", JSON.stringify({ state: { marker: "foreign" } })]))
      .then(([head]) => report("message " + head), () => report("message refused"));`;

  before(async () => {
    foreign = createServer((request, response) => {
      const url = new URL(request.url, "http://localhost");
      foreign_requests.push(url.pathname);
      if (url.pathname === "/report") foreign_reports.push(decodeURIComponent(url.search.slice(1)));
      const body = url.pathname === "/frame.html" ? foreign_call : url.pathname === "/away.html" ? `report("ran")` : "";
      response.setHeader("Content-Type", "text/html");
      response.end(`<script>const report = (what) => fetch("/report?" + encodeURIComponent(what));</script><script>${body}</script>`);
    });
    await new Promise((resolve) => foreign.listen(0, "127.0.0.1", resolve));
    driver = await Driver.start({ env: app_env });
    await driver.open_session({ binary: app });
  });

  after(async () => {
    await driver?.stop();
    foreign?.closeAllConnections();
    foreign?.close();
  });

  test("the page loads inside the native shell and shows a command's answer", async () => {
    assert.equal(await driver.request("GET", `${driver.session}/url`), "veltrane://localhost/index.html");
    const shown = await eventually(
      () => driver.run(`const s = document.querySelector("#storage-info");
        return s && s.dataset.state !== "loading" ? s.querySelector(".value").textContent : null;`),
      "the storage answer on the page",
    );
    const answer = await driver.call("storage_info");
    assert.equal(shown, answer.ok ? answer.ok.path : answer.err);
    assert.equal(await driver.run(`return document.querySelector(".status-bar .status-environment").textContent;`), "Local desktop app");
    assert.deepEqual(await driver.call("LOAD_STATE"), { err: "Command LOAD_STATE not found" });
    assert.deepEqual(await driver.call("load_task_event_page", { taskId: "t" }), {
      err: "invalid args `after` for command `load_task_event_page`: command load_task_event_page missing required key after",
    });
  });

  test("an answer asked for whole comes as the scheme's would", async () => {
    const whole = (command, args) => driver.run(`return window.__VELTRANE_IPC__.invoke(args[0], args[1], { packed: false })
      .then((ok) => ({ ok }), (err) => ({ err }));`, command, args);
    const calls = [
      ["load_task_event_page", { taskId: "t", after: -1 }],
      ["load_task_event_page", { taskId: "t" }],
      ["load_task_event_page", { taskId: "a/b", after: -1 }],
      ["LOAD_STATE", {}],
      ["plugin:window|set_size", { width: 10, height: 10 }],
      ["plugin:app|version", {}],
    ];
    for (const [command, args] of calls) {
      assert.deepEqual(await whole(command, args), await driver.call(command, args), command);
    }
    assert.deepEqual(await whole("load_task_event_page", { taskId: "t", after: -1 }), { ok: { events: [], next: null, through: -1 } });
  });

  test("a run's events reach the page's listener in order", async () => {
    const runtime = { id: "shell", name: "Shell", executable: "/bin/sh", adapter: "generic", enabled: true, args: ["-c", "{prompt}"] };
    const request = { taskId: "task-e2e", runId: "run-e2e", memberId: "member-1", runtime, model: "",
      directory: data_home, prompt: "echo one; echo two; echo three" };
    const seen = await driver.run(`const ipc = window.__VELTRANE_IPC__;
      const seen = [];
      let ended;
      const over = new Promise((resolve) => (ended = resolve));
      const handler = ipc.callback(({ payload }) => {
        seen.push(payload.kind === "stdout" ? payload.text.trim() : payload.kind);
        if (["completed", "failed", "stopped"].includes(payload.kind)) ended();
      });
      await ipc.invoke("plugin:event|listen", { event: "runtime-event", handler });
      await ipc.invoke("start_run", { request: args[0] });
      await over;
      return seen;`, request);
    assert.deepEqual(seen, ["started", "one", "two", "three", "completed"]);
  });

  test("the document is served with the security policy", async () => {
    const policy = await driver.run(`return (await fetch("/index.html")).headers.get("Content-Security-Policy");`);
    assert.equal(policy, config.security.csp.join("; "));
    assert.equal(await driver.run(`try { eval("1"); return "ran"; } catch { return "blocked"; }`), "blocked");
    const missing = await driver.run(`return (await fetch("/assets/no-such-file.js")).status;`);
    assert.equal(missing, 404);
  });

  test("shell commands pass only through the allowed list", async () => {
    assert.deepEqual(await driver.call("plugin:window|set_theme", { theme: "dark" }), { ok: null });
    assert.deepEqual(await driver.call("plugin:window|set_theme", { theme: null }), { ok: null });
    assert.deepEqual(await driver.call("plugin:window|set_size", { width: 10, height: 10 }), {
      err: "Command plugin:window|set_size not allowed by ACL",
    });
    assert.deepEqual(await driver.call("plugin:app|version"), { ok: "0.7.2" });
    assert.deepEqual(await driver.call("plugin:tray|new"), { err: "Command plugin:tray|new is not supported on this platform" });
    assert.deepEqual(await driver.call("plugin:window|title"), { ok: "Veltrane" });
  });

  test("calls that do not come from the page's top frame are refused and run nothing", async () => {
    const stored = () => driver.call("load_state").then((answer) => answer.ok?.marker ?? null);
    const save_from = (scope) =>
      driver.run(`const response = await (${scope}).fetch("ipc://localhost/save_state",
          { method: "POST", headers: { "Content-Type": "application/json" }, body: JSON.stringify({ state: { marker: args[0] } }) });
        return response.status;`, scope);

    // The page without the key that only the bridge holds, and a frame of the
    // page's own origin, which gets no bridge.
    const post_from = (scope) =>
      driver.run(`const [head] = await (${scope}).webkit.messageHandlers.veltraneInvoke.postMessage(
          ["guessed", "save_state", JSON.stringify({ state: { marker: args[0] } })]);
        return head;`, scope);
    assert.equal(await save_from("window"), 403);
    assert.equal(await post_from("window"), "403t");
    await driver.run(`const frame = document.createElement("iframe"); frame.id = "own-frame"; document.body.append(frame);`);
    assert.equal(await driver.run(`return "__VELTRANE_IPC__" in document.getElementById("own-frame").contentWindow;`), false);
    assert.equal(await save_from(`document.getElementById("own-frame").contentWindow`), 403);
    assert.equal(await post_from(`document.getElementById("own-frame").contentWindow`), "403t");

    // A frame of another origin loads (the security policy lets web pages into
    // frames), but its calls are refused however they are sent.
    const port = foreign.address().port;
    await driver.run(`const frame = document.createElement("iframe"); frame.src = args[0]; document.body.append(frame);`,
      `http://127.0.0.1:${port}/frame.html`);
    await eventually(() => foreign_reports.length === 3, "the framed page's reports");
    assert.deepEqual(foreign_reports, ["cors refused", "simple opaque", "message 403t"]);
    assert.equal(await stored(), null, "no refused call may have stored anything");

    // The page itself stays on its origin: its navigation away is refused
    // before a request leaves.
    await driver.run(`location.href = args[0];`, `http://127.0.0.1:${port}/away.html`);
    await sleep(1000);
    assert.equal(await driver.request("GET", `${driver.session}/url`), "veltrane://localhost/index.html");
    assert.equal(await driver.run(`return document.title;`), "Veltrane");
    assert.ok(!foreign_requests.includes("/away.html"), "the page of another origin must not even be asked for");

    // The same call through the bridge is stored: the refusals above were not
    // a failing command.
    assert.deepEqual(await driver.call("save_state", { state: { marker: "bridge" } }), { ok: null });
    assert.equal(await stored(), "bridge");
  });

  test("saving an artifact asks through the native save dialog and writes the path typed into it", async () => {
    const folder = mkdtempSync(join(tmpdir(), "veltrane-save-"));
    const target = join(folder, "typed.md");
    const x = (...args) => spawnSync("xdotool", args, { env: app_env, encoding: "utf8", timeout: 20000 });
    await driver.run(`window.__saving = window.__VELTRANE_IPC__.invoke("save_artifact", args[0])
      .then((ok) => ({ ok }), (err) => ({ err })); return true;`, { name: "notes/reply.md", content: "saved through the dialog\n" });
    const dialog = x("search", "--sync", "--onlyvisible", "--name", "^Save artifact$").stdout.trim().split("\n")[0];
    assert.ok(dialog, "the dialog titled Save artifact");
    // The name field holds the suggested name: copied out through the clipboard.
    assert.equal(x("windowfocus", "--sync", dialog, "key", "--clearmodifiers", "ctrl+a", "ctrl+c").status, 0);
    const copied = () => spawnSync("xclip", ["-o", "-selection", "clipboard"], { env: app_env, encoding: "utf8", timeout: 5000 }).stdout;
    await eventually(() => copied() === "reply.md", "the suggested name reply.md on the clipboard", 10000);
    assert.equal(x("type", "--delay", "30", target).status, 0);
    assert.equal(x("key", "Return").status, 0);
    assert.deepEqual(await driver.run(`return await window.__saving;`), { ok: target });
    assert.equal(readFileSync(target, "utf8"), "saved through the dialog\n");
    rmSync(folder, { recursive: true, force: true });
  });

  test("closing the window hides it; a second launch shows it again", async () => {
    const visible = () => driver.call("plugin:window|is_visible").then((answer) => answer.ok);
    assert.equal(await visible(), true);
    assert.equal(spawnSync(close_request, ["Veltrane"], { env: app_env, stdio: "inherit" }).status, 0);
    await eventually(async () => (await visible()) === false, "the window to hide");

    const second = spawnSync(app, [], { env: app_env, timeout: 20000, encoding: "utf8" });
    assert.equal(second.status, 0, second.stderr);
    await eventually(visible, "the window to show again");
  });
});

// Quitting while a one-process-per-turn agent runs (by signal, by the key
// Ctrl+Q, or by the Quit action over the session bus): the exit sequence marks
// the turn stopping, its process group gets SIGTERM and the application
// ends. Each case starts an application of its own once the last one has
// left the session bus (a launch that finds another instance only hands
// over to it).
describe("quitting the window application with a running turn", () => {
  const bus = (method, ...args) =>
    spawnSync("gdbus", ["call", "--session", "--dest", ...args.slice(0, 1), ...args.slice(1), "--method", method],
      { env: app_env, encoding: "utf8" });
  const instance_on_bus = () =>
    bus("org.freedesktop.DBus.NameHasOwner", "org.freedesktop.DBus", "--object-path", "/org/freedesktop/DBus",
      config.identifier).stdout.includes("true");
  const ended = (pid) => {
    try {
      return readFileSync(`/proc/${pid}/stat`, "utf8").split(") ")[1].startsWith("Z");
    } catch {
      return true;
    }
  };
  const ways_to_quit = [
    { name: "SIGTERM", quit: (pid) => process.kill(pid, "SIGTERM") },
    { name: "SIGINT", quit: (pid) => process.kill(pid, "SIGINT") },
    { name: "SIGHUP", quit: (pid) => process.kill(pid, "SIGHUP") },
    {
      name: "Ctrl+Q",
      quit: () => assert.equal(spawnSync("xdotool", ["search", "--onlyvisible", "--name", "^Veltrane$", "windowfocus",
        "--sync", "key", "ctrl+q"], { env: app_env, stdio: "inherit" }).status, 0),
    },
    {
      name: "the Quit action",
      quit: () => assert.equal(bus("org.gtk.Actions.Activate", config.identifier, "--object-path",
        "/" + config.identifier.replaceAll(".", "/"), "quit", "[]", "{}").status, 0),
    },
  ];
  for (const { name, quit } of ways_to_quit) {
    test(`${name} stops the turn's process group and ends the application`, async () => {
      await eventually(() => !instance_on_bus(), "the last instance to leave the session bus", 30000);
      const driver = await Driver.start({ env: app_env });
      const work = mkdtempSync(join(tmpdir(), "veltrane-quit-"));
      try {
        await driver.open_session({ binary: app });
        const app_pid = Number(spawnSync("pgrep", ["-P", String(driver.process.pid), "-x", "veltrane"],
          { encoding: "utf8" }).stdout.trim());
        assert.ok(app_pid > 1, "the application's process");
        const runtime = { id: "shell", name: "Shell", executable: "/bin/sh", adapter: "generic", enabled: true,
          args: ["-c", "{prompt}"] };
        const log = join(work, "log");
        const prompt = `trap 'echo "got SIGTERM" >> "${log}"; exit 0' TERM; : > "${join(work, "up")}";` +
          " while :; do sleep 0.05; done";
        const request = { taskId: "task-quit", runId: "run-quit", memberId: "m1", runtime, model: "", directory: work, prompt };
        assert.deepEqual(await driver.call("start_run", { request }), { ok: null });
        await eventually(() => existsSync(join(work, "up")), "the agent to run");

        quit(app_pid);
        await eventually(() => ended(app_pid), "the application to end", 30000);
        assert.equal(readFileSync(log, "utf8"), "got SIGTERM\n");
        const trace = readFileSync(join(data_home, config.identifier, "traces", "task-quit", "run-quit", "m1.jsonl"), "utf8")
          .trim().split("\n").map((line) => JSON.parse(line));
        assert.deepEqual([trace.at(-1).kind, trace.at(-1).text], ["stopped", "Runtime stopped"]);
      } finally {
        await driver.stop();
        rmSync(work, { recursive: true, force: true });
      }
    });
  }
});

// Bare Xvfb has no window manager, so nothing would grant a maximise request:
// this display gets one (openbox, from scripts/setup) for as long as the test runs.
async function start_window_manager() {
  const manager = spawn("openbox", ["--sm-disable"], { stdio: ["ignore", "ignore", "inherit"] });
  let failure;
  manager.on("error", (error) => (failure = error));
  const exited = new Promise((resolve) => manager.on("close", resolve));
  await eventually(() => {
    if (failure) throw new Error(`cannot start the window manager openbox (scripts/setup installs it): ${failure.message}`);
    return spawnSync("xprop", ["-root", "_NET_SUPPORTING_WM_CHECK"], { encoding: "utf8" }).stdout.includes("window id");
  }, "the window manager to take the display");
  return async () => {
    manager.kill();
    await exited;
  };
}

// One launch under the window manager, with the desktop's window buttons
// placed at the left: the window draws no title bar but the page's, GTK's
// buttons stand over its left end, and the window is moved, resized,
// maximised, minimised and closed the ways a person would.
describe("the title bar under a window manager", () => {
  const home = new DataHome();
  // Under a loaded machine WebDriver's two clicks can lie further apart than
  // GTK's 400 ms, which then counts them as two single clicks.
  const double_click_ms = 2000;
  let stop_window_manager;
  let app;
  let driver;
  let window_id;
  const x = (...args) => spawnSync("xdotool", args, { encoding: "utf8", timeout: 20000 });
  const geometry = () => Object.fromEntries(x("getwindowgeometry", "--shell", window_id).stdout.trim().split("\n")
    .map((line) => line.split("=")).map(([key, value]) => [key, Number(value)]));
  // A point of the page (CSS pixels of its viewport) in the window's own
  // coordinates: the page lies inside the decoration's border.
  const window_point = async ({ x: page_x, y: page_y }) => {
    const border = (geometry().WIDTH - (await driver.run(`return innerWidth;`))) / 2;
    return [String(Math.round(border + page_x)), String(Math.round(border + page_y))];
  };
  const click_at = async (point) => assert.equal(x("mousemove", "--window", window_id, ...(await window_point(point)),
    "click", "1").status, 0);
  const window_now = async () => {
    const { width, height } = await driver.request("GET", `${driver.session}/window/rect`);
    const maximized = (await driver.call("plugin:window|is_maximized")).ok;
    const [inner_width, screen_width] = await driver.run(`return [innerWidth, screen.availWidth];`);
    return { maximized, width, height, inner_width, screen_width };
  };
  // Room the shell gave the page for the buttons on each side, in CSS pixels.
  const room = () => driver.run(`const style = getComputedStyle(document.documentElement);
    return ["--window-buttons-left", "--window-buttons-right"].map((name) => parseFloat(style.getPropertyValue(name)));`);
  // The centre of each button from the left in the layout's order (close,
  // minimise, maximise): each takes an equal share of the room.
  const button_at = async (index) => ({ x: (((await room())[0]) * (index + 0.5)) / 3, y: 20 });
  const [close_button, minimize_button, maximize_button] = [0, 1, 2];
  // A point of the title bar's drag region, clear of its button.
  const drag_point = () => driver.wait_for(`const bar = document.querySelector(".title-bar")?.getBoundingClientRect();
    if (!bar) return null;
    const y = Math.round(bar.top + bar.height / 2);
    for (let x = Math.round(bar.right) - 4; x > bar.left; x -= 8) {
      const at = document.elementFromPoint(x, y);
      if (at?.closest(".title-bar") && !at.closest("button")) return { x, y };
    }
    return null;`, "the title bar's drag region", 60000);

  before(async () => {
    const config_home = join(home.path, "config");
    mkdirSync(join(config_home, "gtk-3.0"), { recursive: true });
    writeFileSync(join(config_home, "gtk-3.0", "settings.ini"),
      `[Settings]\ngtk-double-click-time=${double_click_ms}\ngtk-decoration-layout=close,minimize,maximize:\n`);
    stop_window_manager = await start_window_manager();
    app = await launch_app({ home, env: { LANG: "en_US.UTF-8", XDG_CONFIG_HOME: config_home } });
    driver = app.driver;
    window_id = await eventually(() => x("search", "--onlyvisible", "--name", "^Veltrane$").stdout.trim().split("\n")[0],
      "the window on the display");
  });

  after(async () => {
    await app?.close();
    await stop_window_manager?.();
    home.remove();
  });

  test("the window has one title bar, the page's, whose left end leaves the window buttons room", async () => {
    const frame = spawnSync("xprop", ["-id", window_id, "_NET_FRAME_EXTENTS"], { encoding: "utf8" }).stdout;
    assert.match(frame, /= 0, 0, 0, 0$/m, "the window manager draws no frame around the window");
    const [left, right] = await eventually(async () => {
      const sides = await room();
      return sides[0] > 0 && sides;
    }, "the room for the buttons at the left");
    assert.equal(right, 0);
    const bar = await driver.wait_for(`const bar = document.querySelector(".title-bar");
      const start = bar?.querySelector(".title-start");
      return start && { top: bar.getBoundingClientRect().top, content_left: start.getBoundingClientRect().left };`,
      "the page's title bar");
    assert.equal(bar.top, 0, "the page's title bar is the window's top");
    assert.ok(bar.content_left >= left + 8, `the bar's content ${bar.content_left} px from the left, clear of ${left} px of buttons`);
  });

  test("a double click on the title bar maximises the window; a second one restores it", async () => {
    const point = await drag_point();
    const double_click = async () => {
      const click = [{ type: "pointerDown", button: 0 }, { type: "pointerUp", button: 0 }];
      await driver.request("POST", `${driver.session}/actions`, { actions: [{ type: "pointer", id: "mouse", parameters: { pointerType: "mouse" },
        actions: [{ type: "pointerMove", origin: "viewport", ...point }, ...click, ...click] }] });
      await driver.request("DELETE", `${driver.session}/actions`);
    };
    // GTK's own maximised state, and the window's size as WebDriver and the page see it.
    const before = await window_now();
    assert.equal(before.maximized, false);
    assert.ok(before.width < before.screen_width, `the window starts narrower than the screen: ${JSON.stringify(before)}`);

    await double_click();
    const maximized = await eventually(async () => {
      const now = await window_now();
      return now.maximized && now.width === now.screen_width && now.inner_width === now.screen_width && now;
    }, "the window maximised");
    assert.ok(maximized.height > before.height);

    // Clicks within the double-click time of the last ones would count on as a third and fourth.
    await sleep(double_click_ms + 500);
    await double_click();
    const restored = await eventually(async () => {
      const now = await window_now();
      return !now.maximized && now.width === before.width && now;
    }, "the window restored");
    assert.deepEqual(restored, before);
  });

  test("the window buttons maximise and restore the window, and minimise it", async () => {
    const before = await window_now();
    await click_at(await button_at(maximize_button));
    await eventually(async () => {
      const now = await window_now();
      return now.maximized && now.inner_width === now.screen_width;
    }, "the window maximised by its button");
    await click_at(await button_at(maximize_button));
    await eventually(async () => {
      const now = await window_now();
      return !now.maximized && now.width === before.width;
    }, "the window restored by the same button");

    await click_at(await button_at(minimize_button));
    await eventually(async () => (await driver.call("plugin:window|is_minimized")).ok === true, "the window minimised");
    assert.equal(x("windowactivate", "--sync", window_id).status, 0);
    await eventually(async () => (await driver.call("plugin:window|is_minimized")).ok === false, "the window shown again");
  });

  test("dragging the page's title bar moves the window; dragging its edge resizes it", async () => {
    const start = geometry();
    const screen = await driver.run(`return [screen.width, screen.height];`);
    // Towards the screen's middle, away from the edges' resistance.
    const toward = (position, size, screen_size) => (position + size / 2 < screen_size / 2 ? 1 : -1);
    const shift = [40 * toward(start.X, start.WIDTH, screen[0]), 30 * toward(start.Y, start.HEIGHT, screen[1])];
    const [from_x, from_y] = (await window_point(await drag_point())).map(Number);
    assert.equal(x("mousemove", "--window", window_id, String(from_x), String(from_y), "mousedown", "1").status, 0);
    try {
      // The move begins once the page has the press and the pointer has
      // passed the drag threshold: nudge it until the window follows, then
      // take it to the end point.
      let step = 0;
      await eventually(() => {
        step = Math.min(step + 1, 20);
        x("mousemove", "--window", window_id, String(from_x + Math.sign(shift[0]) * step), String(from_y + Math.sign(shift[1]) * step));
        return geometry().X !== start.X;
      }, "the window to follow the pointer");
      x("mousemove", String(start.X + from_x + shift[0]), String(start.Y + from_y + shift[1]));
      // The move began somewhere within the nudges.
      await eventually(() => {
        const now = geometry();
        return Math.abs(now.X - start.X - shift[0]) <= step && Math.abs(now.Y - start.Y - shift[1]) <= step;
      }, `the window moved by ${shift}`);
    } finally {
      x("mouseup", "1");
    }
    assert.equal(geometry().WIDTH, start.WIDTH);

    // The right edge, pressed inside the decoration's border and dragged inwards.
    const moved = geometry();
    const inner_width = await driver.run(`return innerWidth;`);
    const edge = [moved.WIDTH - 2, Math.round(moved.HEIGHT / 2)];
    assert.equal(x("mousemove", "--window", window_id, ...edge.map(String), "mousedown", "1").status, 0);
    try {
      await eventually(() => {
        x("mousemove", "--window", window_id, String(edge[0] - 100), String(edge[1]));
        return geometry().WIDTH === moved.WIDTH - 100;
      }, "the window 100 px narrower");
    } finally {
      x("mouseup", "1");
    }
    assert.equal(geometry().HEIGHT, moved.HEIGHT);
    await driver.wait_for(`return innerWidth === args[0];`, "the page 100 px narrower", 15000, inner_width - 100);
  });

  test("the close button hides the window", async () => {
    await eventually(async () => (await room())[0] > 0, "the room for the buttons");
    await click_at(await button_at(close_button));
    await eventually(async () => (await driver.call("plugin:window|is_visible")).ok === false, "the window to hide");
  });
});

// Starts the application on a session bus of its own and collects its standard error.
function start_alone(env, shell_redirections = "") {
  const child = spawn("dbus-run-session", ["--", "sh", "-c", `exec "$0" ${shell_redirections}`, app], {
    env: { ...env, VELTRANE_REPORT_FIRST_RENDER: "1" },
    stdio: ["ignore", "pipe", "pipe"],
  });
  child.stderr_text = "";
  child.stderr.on("data", (chunk) => (child.stderr_text += chunk));
  child.exited = new Promise((resolve) => child.on("exit", (code, signal) => resolve({ code, signal })));
  // dbus-run-session passes no signal on: signal the application itself.
  child.signal_app = (signal) => {
    const found = spawnSync("pgrep", ["-P", String(child.pid), "-x", "veltrane"], { encoding: "utf8" }).stdout.trim();
    for (const pid of found.split("\n").filter(Boolean)) process.kill(Number(pid), signal);
  };
  started.push(child);
  return child;
}

const started = [];
after(() => {
  for (const child of started) if (child.exitCode === null) child.signal_app("SIGKILL");
});

describe("starting and failing to start", () => {
  test("a start with standard output closed renders the page and quits cleanly", async () => {
    const child = start_alone(app_env, ">&-");
    await eventually(() => child.stderr_text.includes("first-render "), "the first render", 30000);
    child.signal_app("SIGTERM");
    assert.deepEqual(await child.exited, { code: 0, signal: null });
  });

  const blocker = join(data_home, "blocker");
  writeFileSync(blocker, "");
  const { DISPLAY: _display, ...no_display } = app_env;
  const fatal_starts = [
    {
      name: "an unwritable data directory ends the start with the setup failure",
      env: { ...app_env, XDG_DATA_HOME: blocker },
      line: /^Failed to setup app: error encountered during setup hook: [^\n]*: Not a directory \(os error 20\)$/m,
    },
    {
      name: "a start without a display ends with the initialization failure",
      env: no_display,
      line: /^Cannot initialize Veltrane: cannot open display $/m,
    },
  ];
  for (const { name, env, line } of fatal_starts) {
    test(name, async () => {
      const child = start_alone(env);
      assert.equal((await child.exited).code, 101, child.stderr_text);
      assert.match(child.stderr_text, line);
    });
  }
});

after(() => rmSync(data_home, { recursive: true, force: true }));
