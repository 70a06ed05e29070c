// A small W3C WebDriver client for WebKitWebDriver, shared by the end-to-end
// tests. Use:
//   const driver = await Driver.start({ env });        // spawns WebKitWebDriver
//   await driver.open_session({ binary: app });         // the application (or omit: MiniBrowser)
//   await driver.navigate("http://127.0.0.1:1234/");    // browser sessions only
//   const title = await driver.run(`return document.title;`);
//   const answer = await driver.call("storage_info");   // {ok} or {err}, through the page's bridge
//   await driver.click(".task-actions .edit-task");     // a real click on the first match
//   await driver.click_text(".pane-tabs button", "Run plan");  // on the enabled one with that text
//   await driver.type("input[name=title]", "Draft" + KEY.ENTER);  // clicked, then typed into
//   await driver.press(KEY.CONTROL, "k");               // keys of the window, through the actions API
//   const png = await driver.picture();                 // the window's picture, base64 PNG
//   await driver.stop();
// `run` takes the body of an async function; its arguments arrive as `args`.
// Clicks and keys go through WebDriver, as a person's would: a click lands at
// the element's centre after scrolling it into view, and fails when another
// element covers that point.
import { spawn } from "node:child_process";
import { mkdirSync, writeFileSync } from "node:fs";
import { createServer } from "node:http";
import { basename, join } from "node:path";

export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Polls `probe` until it gives a truthy value, which it returns. The default
// limit leaves room for a loaded two-core machine; a failing check takes that long.
export async function eventually(probe, what, limit_ms = 30000) {
  const give_up = Date.now() + limit_ms;
  for (;;) {
    const value = await probe();
    if (value) return value;
    if (Date.now() > give_up) throw new Error(`timed out waiting for ${what}`);
    await sleep(100);
  }
}

// WebDriver's keys; a modifier sent with element keys stays held until RELEASE.
export const KEY = {
  BACKSPACE: "\uE003", TAB: "\uE004", ENTER: "\uE007", SHIFT: "\uE008", CONTROL: "\uE009", ESCAPE: "\uE00C", PAGE_UP: "\uE00E",
  LEFT: "\uE012", UP: "\uE013", RIGHT: "\uE014", DOWN: "\uE015", RELEASE: "\uE000",
};

// An element reference of the WebDriver wire, as its id.
const element_id = (reference) => Object.values(reference)[0];

// A page function: whether a person could use `element` now. A disabled
// fieldset disables what it holds, and a disabled select its options.
const enabled = `(element) => !element.matches(":disabled") && element.getAttribute("aria-disabled") !== "true"
  && !element.closest("select")?.matches(":disabled")`;

// Errors after which a click is tried again: the element was re-rendered,
// is still covered (a closing dialog, a toast) or not yet shown.
const passing = /stale element|click intercepted|not interactable/i;

// What the page showed, as a few lines for a timeout's error: the page and
// its first visible headings, the open dialogs and alerts, the focused
// element (a field's value), and for each selector the waited-for script
// names, how many elements match and the first one's text.
const page_account = `const [selectors] = args;
  const shown = (element) => element.getClientRects().length > 0 && getComputedStyle(element).visibility !== "hidden";
  const text = (element, limit) => {
    const whole = (element.innerText ?? element.textContent ?? "").replace(/\\s+/g, " ").trim();
    return JSON.stringify(whole.length > limit ? whole.slice(0, limit - 1) + "…" : whole);
  };
  const name = (element) => element.tagName.toLowerCase() + [...element.classList].slice(0, 3).map((each) => "." + each).join("");
  const headings = [...document.querySelectorAll("h1, h2")].filter((each) => shown(each) && !each.closest('[role="dialog"], dialog'));
  const lines = ["page " + (document.querySelector(".root-view")?.dataset.page ?? "(none)")
    + (headings.length > 0 ? ", headings " + headings.slice(0, 3).map((each) => text(each, 80)).join(", ") : "")];
  for (const layer of document.querySelectorAll('[role="dialog"], [role="alertdialog"], dialog[open], [role="alert"]')) {
    if (shown(layer)) lines.push((layer.getAttribute("role") ?? "dialog") + " " + name(layer) + ": " + text(layer, 300));
  }
  const focused = document.activeElement;
  if (focused && focused !== document.body) {
    const label = focused.getAttribute("aria-label") ?? focused.getAttribute("name");
    const value = "value" in focused && typeof focused.value === "string" ? JSON.stringify(focused.value.slice(0, 120)) : text(focused, 120);
    lines.push("focus " + name(focused) + (label ? " " + JSON.stringify(label) : "") + ": " + value);
  }
  for (const selector of selectors) {
    let found;
    try {
      found = document.querySelectorAll(selector);
    } catch {
      continue;
    }
    lines.push(selector + ": " + (found.length === 0 ? "none" : found.length + " found, the first " + text(found[0], 300)));
  }
  return lines;`;

// The literal selectors a page script looks up (at most four).
function selectors_in(body) {
  const found = [...body.matchAll(/querySelector(?:All)?\(\s*(["'])((?:\\.|(?!\1).)+?)\1\s*\)/g)].map((match) => match[2].replace(/\\(.)/g, "$1"));
  return [...new Set(found)].slice(0, 4);
}

// Where a timeout's picture of the window is kept: $VELTRANE_E2E_OUTPUT, else
// beside the test's output (ctest runs each test in the build's tests/).
const pictures_dir = () => process.env.VELTRANE_E2E_OUTPUT ?? join(process.cwd(), "e2e-timeouts");
let pictures_taken = 0;

// `promise`'s value, or undefined once `ms` have passed: a page that holds
// its thread gets no more of a failing check's time than this.
const within = (promise, ms) => Promise.race([promise.catch(() => undefined), sleep(ms).then(() => undefined)]);

export function free_port() {
  return new Promise((resolve) => {
    const server = createServer().listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

export class Driver {
  // Starts WebKitWebDriver with the given environment (the browser it starts inherits it).
  static async start({ env = process.env } = {}) {
    const port = await free_port();
    const process_ = spawn("WebKitWebDriver", [`--port=${port}`], { env, stdio: ["ignore", "inherit", "inherit"] });
    const driver = new Driver(process_, `http://127.0.0.1:${port}`);
    await eventually(() => driver.request("GET", "/status").then((s) => s?.ready, () => false), "WebKitWebDriver");
    return driver;
  }

  constructor(process_, base) {
    this.process = process_;
    this.base = base;
  }

  async request(method, path, body) {
    const response = await fetch(this.base + path, {
      method,
      headers: { "Content-Type": "application/json" },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const { value } = await response.json();
    if (!response.ok) throw new Error(`${method} ${path}: ${JSON.stringify(value)}`);
    return value;
  }

  // With `binary` the session drives that program (the application, started
  // with --automation); without it WebKitWebDriver's default browser, MiniBrowser.
  async open_session({ binary, args = ["--automation"] } = {}) {
    const capabilities = binary ? { "webkitgtk:browserOptions": { binary, args } } : {};
    const { sessionId } = await this.request("POST", "/session", { capabilities: { alwaysMatch: capabilities } });
    this.session = `/session/${sessionId}`;
  }

  navigate(url) {
    return this.request("POST", `${this.session}/url`, { url });
  }

  url() {
    return this.request("GET", `${this.session}/url`);
  }

  // Runs `body` in the page as an async function and returns what it returns.
  async run(body, ...args) {
    const script = `const done = arguments[arguments.length - 1];
      (async (...args) => { ${body} })(...Array.from(arguments).slice(0, -1))
        .then((value) => done({ value }), (error) => done({ error: String(error && error.message || error) }));`;
    const outcome = await this.request("POST", `${this.session}/execute/async`, { script, args });
    if ("error" in outcome) throw new Error(outcome.error);
    return outcome.value;
  }

  // Waits until `body` (as for `run`) gives a truthy value in the page. A
  // timeout names the last value seen and what the page showed (`explained`).
  async wait_for(body, what, limit_ms, ...args) {
    let last;
    return eventually(() => this.run(body, ...args).then(
      (value) => {
        last = { value };
        return value;
      },
      (error) => {
        last = { error };
        return null;
      },
    ), what, limit_ms).catch((error) => this.explained(error,
      `last seen: ${last === undefined ? "nothing" : "error" in last ? `(error: ${last.error.message})` : JSON.stringify(last.value)}`, selectors_in(body)));
  }

  // Waits until `body` (as for `run`) gives `expected` (compared as JSON); a
  // timeout names the last value seen, which tells a slow page from a wrong one.
  async wait_value(body, expected, what, limit_ms = 30000, ...args) {
    const wanted = JSON.stringify(expected);
    let last;
    await eventually(async () => {
      last = await this.run(body, ...args).then(JSON.stringify, (error) => `(error: ${error.message})`);
      return last === wanted;
    }, what, limit_ms).catch((error) => this.explained(error, `last seen: ${last}`, selectors_in(body)));
    return expected;
  }

  // Throws `error` with `detail` and an account of what the page showed
  // (`selectors` among it), with the window's picture saved where one can be
  // taken, so that a check that timed out on a loaded machine can be traced
  // from its log alone. Only a failing check pays for this, each part bounded in time.
  async explained(error, detail, selectors = []) {
    const lines = [`${error.message}; ${detail}`];
    const account = await within(this.run(page_account, selectors), 5000);
    lines.push(...(account ?? ["(the page gave no account of itself)"]).map((line) => `  ${line}`));
    const picture = await within(this.picture(), 10000);
    if (picture !== undefined) {
      const test = basename(process.argv[1] ?? "check").replace(/\.test\.mjs$|\.mjs$/, "");
      const slug = error.message.replace(/^timed out waiting for /, "").replace(/[^A-Za-z0-9]+/g, "-").slice(0, 60).replace(/^-|-$/g, "");
      const file = join(pictures_dir(), `${test}-${process.pid}-${(pictures_taken += 1)}-${slug}.png`);
      try {
        mkdirSync(pictures_dir(), { recursive: true });
        writeFileSync(file, Buffer.from(picture, "base64"));
        lines.push(`  picture: ${file}`);
      } catch (failure) {
        lines.push(`  (no picture: ${failure.message})`);
      }
    }
    throw new Error(lines.join("\n"), { cause: error });
  }

  // The window's picture as base64 PNG. A window that puts its page
  // together without OpenGL (no graphics device) takes it at the page's next
  // paint, which a still page never makes: a mark no one sees is painted anew
  // each frame meanwhile.
  async picture() {
    await this.run(`const mark = document.body.appendChild(document.createElement("div"));
      mark.style.cssText = "position: fixed; left: 0; top: 0; width: 1px; height: 1px; pointer-events: none";
      let shade = 0;
      const paint = () => {
        if (!mark.isConnected) return;
        shade = 1 - shade;
        mark.style.backgroundColor = \`rgba(\${shade}, 0, 0, 0)\`;
        requestAnimationFrame(paint);
      };
      paint();
      window.__picture_mark__ = mark;`);
    try {
      return await this.request("GET", `${this.session}/screenshot`);
    } finally {
      await this.run(`window.__picture_mark__?.remove();`).catch(() => undefined);
    }
  }

  // A native command call from the page: {ok} or {err}.
  call(command, args = {}) {
    return this.run(
      `return window.__VELTRANE_IPC__.invoke(args[0], args[1]).then((ok) => ({ ok }), (err) => ({ err }));`,
      command,
      args,
    );
  }

  // The id of the first element matching `css`, once there is one.
  async element(css, limit_ms = 30000) {
    return eventually(() => this.request("POST", `${this.session}/element`, { using: "css selector", value: css })
      .then(element_id, () => null), `an element ${css}`, limit_ms);
  }

  // Clicks the element that `find` gives (an async function returning its
  // id, or null while there is none), finding it again while it is re-rendered
  // or covered; the last refusal is the error once `limit_ms` is over.
  async #click_found(find, what, selector, limit_ms) {
    let refusal;
    await eventually(async () => {
      const id = await find();
      if (!id) return false;
      try {
        await this.request("POST", `${this.session}/element/${id}/click`, {});
        return true;
      } catch (error) {
        if (!passing.test(error.message)) throw error;
        refusal = error;
        return false;
      }
    }, `a click on ${what}`, limit_ms).catch((error) => this.explained(error, refusal ? `refused: ${refusal.message}` : "none found enabled", [selector]));
  }

  // A real click on the first element matching `css`, once it is enabled:
  // a click on a disabled control (one that is busy saving, say) is taken by
  // WebDriver and does nothing, as a person's would, who waits for it first.
  click(css, limit_ms = 30000) {
    return this.#click_found(() => this.run(`const found = document.querySelector(args[0]);
      return found && (${enabled})(found) ? { found } : null;`, css)
      .then((answer) => answer && element_id(answer.found), () => null), `${css} (enabled)`, css, limit_ms);
  }

  // A real click on the first element matching `css` whose text is `text`,
  // once it is enabled.
  click_text(css, text, limit_ms = 30000) {
    return this.#click_found(() => this.run(`const found = [...document.querySelectorAll(args[0])].find((each) => each.textContent === args[1]);
      return found && (${enabled})(found) ? { found } : null;`, css, text)
      .then((answer) => answer && element_id(answer.found), () => null), `"${text}" (${css}, enabled)`, css, limit_ms);
  }

  // Keys sent to the first element matching `css`, which takes the focus.
  async keys(css, text) {
    await this.request("POST", `${this.session}/element/${await this.element(css)}/value`, { text });
  }

  // Clicks the field matching `css`, then types `text` into it.
  async type(css, text) {
    await this.click(css);
    await this.keys(css, text);
  }

  // Empties the field matching `css` as a person would, selecting all and
  // deleting (WebDriver's own clear sets the value behind React's back).
  clear(css) {
    return this.keys(css, KEY.CONTROL + "a" + KEY.RELEASE + KEY.BACKSPACE);
  }

  // Picks the option whose value is `value` of the select matching `css`.
  // WebDriver picks an option without focusing its select, as a person's
  // click on the select would; WebKit compares a pick with the option it last
  // reported until the select's focus changes, so the select takes it first.
  async select(css, value) {
    await this.run(`document.querySelector(args[0]).focus();`, css);
    await this.click(`${css} option[value="${value}"]`);
  }

  // Keys pressed together and let go through the actions API: they reach the
  // window as its own key events, so a GTK accelerator would take them first.
  async press(...keys) {
    const down = keys.map((value) => ({ type: "keyDown", value }));
    const up = keys.toReversed().map((value) => ({ type: "keyUp", value }));
    await this.request("POST", `${this.session}/actions`, { actions: [{ type: "key", id: "keyboard", actions: [...down, ...up] }] });
    await this.request("DELETE", `${this.session}/actions`);
  }

  async stop() {
    if (this.session) await this.request("DELETE", this.session).catch(() => undefined);
    this.session = undefined;
    this.process.kill("SIGTERM");
  }
}
