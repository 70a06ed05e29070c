// A small W3C WebDriver client for WebKitWebDriver, shared by the end-to-end
// tests. Use:
//   const driver = await Driver.start({ env });        // spawns WebKitWebDriver
//   await driver.open_session({ binary: app });         // the application (or omit: MiniBrowser)
//   await driver.navigate("http://127.0.0.1:1234/");    // browser sessions only
//   const title = await driver.run(`return document.title;`);
//   const answer = await driver.call("storage_info");   // {ok} or {err}, through the page's bridge
//   await driver.stop();
// `run` takes the body of an async function; its arguments arrive as `args`.
import { spawn } from "node:child_process";
import { createServer } from "node:http";

export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Polls `probe` until it gives a truthy value, which it returns.
export async function eventually(probe, what, limit_ms = 15000) {
  const give_up = Date.now() + limit_ms;
  for (;;) {
    const value = await probe();
    if (value) return value;
    if (Date.now() > give_up) throw new Error(`timed out waiting for ${what}`);
    await sleep(100);
  }
}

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

  // Waits until `body` (as for `run`) gives a truthy value in the page.
  wait_for(body, what, limit_ms, ...args) {
    return eventually(() => this.run(body, ...args).catch(() => null), what, limit_ms);
  }

  // A native command call from the page: {ok} or {err}.
  call(command, args = {}) {
    return this.run(
      `return window.__VELTRANE_IPC__.invoke(args[0], args[1]).then((ok) => ({ ok }), (err) => ({ err }));`,
      command,
      args,
    );
  }

  async stop() {
    if (this.session) await this.request("DELETE", this.session).catch(() => undefined);
    this.session = undefined;
    this.process.kill("SIGTERM");
  }
}
