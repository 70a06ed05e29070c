// The settings page's appearance and update sections in the real window.
// Appearance: a stored background outside the managed folder shows why it
// cannot be read; the font list is fontconfig's; "Light" reaches the page,
// the window and the stored settings; an image chosen in the GTK chooser
// (driven with xdotool) shows through the asset scheme and the sliders move
// its variables; with the network out of reach "Check for updates" reports
// the native failure; in a short window the section opens at its heading.
// Updates, in the window's test build against the local
// HTTPS release server of the update tests: the found version's notice opens
// the section, the download shows its progress and its verified end, handing
// the focus of its keyboard press on to "Install update", and a
// turn that runs keeps "Install update" disabled with its note, and so does
// one that was already running when the page loaded. The browser
// preview keeps an image chosen in its file input across a reload.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { spawn, spawnSync } from "node:child_process";
import { copyFileSync, existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import { AgentHome, DataHome, fake_agents, launch_app, open_page, ready_and_saved } from "./support/app.mjs";
import { created, onboarding_done, stored_field } from "./support/records.mjs";
import { Preview } from "./support/minibrowser.mjs";
import { KEY, eventually } from "./support/webdriver.mjs";

const tests_dir = fileURLToPath(new URL("../", import.meta.url));
const image_fixture = join(tests_dir, "media/fixtures/small-tiff-reference.png");

// The fake Claude Code holds its turn when told "hold".
const claude = { id: "claude", name: "Claude Code", executable: "claude", adapter: "claude", enabled: true, args: [], defaultModel: "" };
const workspace = (settings, work = "") => ({
  version: 2,
  goals: [],
  agents: [],
  settings: { runtimes: [claude], models: [], language: "en", theme: "dark", ...settings },
  tasks: [{
    id: "task-hold", title: "Hold a turn", directory: work, workingDirectories: work === "" ? [] : [work], mode: "solo", createdAt: created,
    messages: [], runs: [], events: [], members: [{ id: "m1", name: "Writer", role: "Execution", runtimeId: "claude", modelId: "" }],
  }],
  activeTaskId: "task-hold",
  onboarding: onboarding_done,
});

const text_of = (css) => `return document.querySelector(${JSON.stringify(css)})?.textContent ?? null;`;

describe("the appearance section", () => {
  const home = new DataHome();
  after(() => home.remove());

  test("background, fonts, theme and an update check without network", async () => {
    const outside = join(home.path, "outside.png");
    copyFileSync(image_fixture, outside);
    const chosen = join(home.path, "chosen.png");
    copyFileSync(image_fixture, chosen);
    home.seed(workspace({ backgroundImage: { name: "outside.png", path: outside } }));
    // The managed folder exists once an image was imported.
    mkdirSync(join(home.app_dir, "appearance", "backgrounds"), { recursive: true });
    // Every HTTPS request goes to a closed port: the update check fails at once.
    const app = await launch_app({ home, env: { LANG: "en_US.UTF-8", https_proxy: "http://127.0.0.1:9", HTTPS_PROXY: "http://127.0.0.1:9" },
      size: { width: 1440, height: 900 }, page: "settings" });
    const { driver } = app;
    try {
      await driver.click('.settings-categories [data-category="appearance"]');
      await driver.wait_value(text_of(".appearance-background .appearance-error span"),
        "Could not load background image: Only app-managed background images can be read.", "the refused background");

      // The font list is fontconfig's families.
      const status = await driver.wait_for(`const text = document.querySelector(".appearance-font-status")?.textContent ?? "";
        return text.startsWith("Available system fonts · ") && text;`, "the system fonts", 30000);
      const listed = await driver.run(`return [...document.querySelectorAll(".appearance-font-list [data-font]")].map((item) => item.dataset.font).filter(Boolean);`);
      const families = new Set(spawnSync("fc-list", [":", "family"], { encoding: "utf8" }).stdout.split("\n").flatMap((line) => line.split(",")).map((name) => name.trim()));
      assert.equal(status, `Available system fonts · ${listed.length}`);
      assert.ok(listed.length > 0 && listed.every((name) => families.has(name)), `not fontconfig's families: ${listed}`);

      // "Light" reaches the page, the window and the stored settings.
      await driver.click_text(".appearance-choices [data-value]", "Light");
      await driver.wait_value(`return document.documentElement.dataset.theme;`, "light", "the light theme");
      await driver.wait_value(`return window.__VELTRANE_IPC__.invoke("plugin:window|theme");`, "light", "the window's theme");
      await driver.wait_for(ready_and_saved, "the theme saved", 30000);
      assert.equal(stored_field(home, "settings").theme, "light");

      // An image chosen in the GTK chooser shows through the asset scheme.
      await driver.click(".appearance-background-choose");
      const x = (...args) => spawnSync("xdotool", args, { encoding: "utf8", timeout: 20000 });
      const chooser = await eventually(() => x("search", "--onlyvisible", "--name", "Choose app background image").stdout.trim().split("\n")[0],
        "the file chooser", 30000);
      // The chooser may take keys before its location field is ready: type
      // the path again until the chooser closes.
      const open = () => x("search", "--onlyvisible", "--name", "Choose app background image").stdout.trim() !== "";
      await eventually(async () => {
        x("windowfocus", "--sync", chooser);
        x("key", "--window", chooser, "ctrl+l");
        x("key", "--window", chooser, "ctrl+a");
        x("type", "--window", chooser, "--delay", "20", chosen);
        x("key", "--window", chooser, "Return");
        return eventually(() => !open(), "the chooser to close", 3000).catch(() => false);
      }, "the chosen path taken", 30000);
      const layer = await driver.wait_for(`const layer = document.querySelector(".app-background-layer");
        return document.documentElement.dataset.appBackground === "ready" && layer?.style.backgroundImage.includes("asset:") && layer.style.backgroundImage;`,
      "the chosen background shown", 30000);
      assert.match(layer, /asset:\/\/localhost\/.*appearance\/backgrounds\/.*chosen\.png/);
      assert.equal(await driver.run(text_of(".appearance-background-name")), "chosen.png");

      // The sliders move the root's variables.
      await driver.keys("#appearance-image-opacity", KEY.LEFT + KEY.LEFT);
      await driver.keys("#appearance-surface-opacity", KEY.LEFT);
      await driver.wait_value(`const style = document.documentElement.style;
        return [style.getPropertyValue("--app-background-image-opacity"), style.getPropertyValue("--app-surface-opacity")];`,
      ["98%", "84%"], "the opacities");
      await driver.wait_for(ready_and_saved, "the background saved", 30000);
      const stored = stored_field(home, "settings");
      assert.deepEqual([stored.backgroundImage.name, stored.backgroundImageOpacity, stored.backgroundSurfaceOpacity], ["chosen.png", 98, 84]);

      // Without network the check reports the native failure; pressed from the keyboard, it keeps the focus.
      await driver.click('.settings-categories [data-category="updates"]');
      await driver.wait_for(`const check = document.querySelector(".app-updates-check");
        check?.focus();
        return check && document.activeElement === check;`, "the check button focused");
      await driver.keys(".app-updates-check", KEY.ENTER);
      const failure = await driver.wait_for(`const phase = document.querySelector(".app-updates-phase")?.textContent;
        const message = document.querySelector(".app-updates-error")?.textContent;
        return phase === "The operation did not complete. Retry to continue." && message && [phase, message, document.activeElement?.className];`,
      "the failed check", 60000);
      assert.match(failure[1], /update/i);
      assert.equal(failure[2], "ui-button app-updates-check");

      // In a short window, the section opened from the keyboard shows from its heading: the font list
      // below the fold keeps its chosen entry in sight without scrolling the page.
      await driver.request("POST", `${driver.session}/window/rect`, { width: 1100, height: 700 });
      await driver.wait_value(`return window.innerHeight <= 700;`, true, "the short window");
      await driver.keys('.settings-categories [data-category="appearance"]', KEY.ENTER);
      await driver.wait_value(`const content = document.querySelector(".settings-content");
        const heading = document.querySelector(".appearance-section h2")?.getBoundingClientRect();
        return document.querySelector(".appearance-fonts")?.dataset.state === "ready"
          && [content.scrollTop, heading.top >= content.getBoundingClientRect().top];`, [0, true], "the section from its heading");
    } finally {
      await app.close();
    }
  });
});

// The update tests' release host: a certificate authority for the run, a
// signed package of 0.7.3 and its manifest, served by update_server.py.
class ReleaseServer {
  constructor(dir) {
    this.dir = dir;
    mkdirSync(dir, { recursive: true });
    assert.equal(spawnSync(join(tests_dir, "updates/make_test_ca.sh"), [dir]).status, 0, "the test certificate authority");
    assert.equal(spawnSync("minisign", ["-G", "-f", "-W", "-p", join(dir, "key.pub"), "-s", join(dir, "key.sec")]).status, 0, "the signing key");
    // A package sent in small pieces, 50 ms apart, so that its progress shows.
    const chunks = Array.from({ length: 120 }, (_, index) => String.fromCharCode(97 + (index % 26)).repeat(16384));
    writeFileSync(join(dir, "package"), chunks.join(""));
    assert.equal(spawnSync("minisign", ["-S", "-s", join(dir, "key.sec"), "-m", join(dir, "package"), "-x", join(dir, "package.minisig"),
      "-t", "timestamp:1\tversion:0.7.3"]).status, 0, "the package's signature");
    const url = "https://release.veltrane.test/v0.7.3/Veltrane_0.7.3_linux-x86_64.tar.gz";
    const manifest = {
      version: "0.7.3", notes: "Faster starts", pub_date: "2026-01-02T03:04:05Z",
      platforms: { "linux-x86_64": { url, signature: readFileSync(join(dir, "package.minisig")).toString("base64") } },
    };
    writeFileSync(join(dir, "routes.json"), JSON.stringify({
      "release.veltrane.test/latest.json": { status: 200, body: JSON.stringify(manifest) },
      "release.veltrane.test/v0.7.3/Veltrane_0.7.3_linux-x86_64.tar.gz": { status: 200, chunks },
    }));
    this.server = spawn("python3", [join(tests_dir, "updates/update_server.py"), "--cert", join(dir, "server.pem"), "--key", join(dir, "server.key"),
      "--routes", join(dir, "routes.json"), "--log", join(dir, "requests.log"), "--port-file", join(dir, "port")], { stdio: "ignore" });
  }

  async env() {
    await eventually(() => existsSync(join(this.dir, "port")), "the release server", 60000);
    return {
      VELTRANE_TEST_UPDATE_PORT: readFileSync(join(this.dir, "port"), "utf8"),
      VELTRANE_TEST_UPDATE_CA: join(this.dir, "ca.pem"),
      VELTRANE_TEST_UPDATE_PUBKEY: readFileSync(join(this.dir, "key.pub")).toString("base64"),
      https_proxy: "", HTTPS_PROXY: "", all_proxy: "", ALL_PROXY: "",
    };
  }

  stop() {
    this.server.kill("SIGKILL");
  }
}

describe("the update flow", () => {
  const home = new AgentHome({ claude: fake_agents.claude });
  let server;
  before(() => {
    server = new ReleaseServer(join(home.path, "release"));
  });
  after(() => {
    server?.stop();
    home.remove();
  });

  test("a found version's notice, the download's progress and an install held back by a running turn", async () => {
    home.seed(workspace({}, home.work));
    const app = await launch_app({ home, binary: process.env.VELTRANE_APP_TESTING, env: { LANG: "en_US.UTF-8", ...(await server.env()) },
      size: { width: 1440, height: 900 } });
    const { driver } = app;
    try {
      // The check at start finds 0.7.3; the notice's action opens the section.
      await driver.wait_value(text_of(".notice-toast .notice-text"), "Veltrane 0.7.3 is available", "the update notice", 60000);
      await driver.click_text(".notice-toast .notice-action", "View update");
      await driver.wait_value(`const section = document.querySelector(".app-updates");
        return section && [section.querySelector(".app-updates-phase").textContent, section.querySelector(".app-updates-available").textContent];`,
      ["Update available", "0.7.3"], "the update section");

      // The download shows its progress (every amount shown is kept), then its verified end.
      await driver.run(`window.update_amounts = [];
        new MutationObserver(() => {
          const amount = document.querySelector(".app-updates-amount")?.textContent;
          const bar = document.querySelector(".app-updates progress");
          if (amount && window.update_amounts.at(-1)?.[0] !== amount) window.update_amounts.push([amount, bar?.value ?? null]);
        }).observe(document.querySelector(".app-updates"), { childList: true, subtree: true, characterData: true, attributes: true });`);
      // Pressed from the keyboard, "Download update" hands the focus on to "Install update" once that comes.
      const step = '.app-updates-actions [data-variant="primary"]';
      await driver.wait_for(`const download = document.querySelector('${step}');
        download?.focus();
        return download?.textContent === "Download update" && document.activeElement === download;`, "the download button focused");
      await driver.keys(step, KEY.ENTER);
      await driver.wait_value(`return [document.querySelector(".app-updates-phase")?.textContent, document.activeElement?.textContent];`,
        ["Update downloaded and signature verified", "Install update"], "the verified download with the focus on its install", 60000);
      const amounts = await driver.run(`return window.update_amounts;`);
      assert.ok(amounts.some(([amount, bar]) => /^\d+\.\d (KiB|MiB) \/ 1\.9 MiB · \d+%$/.test(amount) && bar > 0 && bar < 1),
        `no progress among ${JSON.stringify(amounts)}`);
      await driver.wait_value(text_of(".app-updates-note"),
        "Restart manually after installation. Updates do not restart the app automatically.", "the manual note");

      // A turn that runs holds the install back.
      await open_page(driver, "tasks");
      await driver.wait_for(`return document.querySelector("textarea.send-text") !== null;`, "the send box", 30000);
      await driver.keys("textarea.send-text", "hold");
      await driver.keys("textarea.send-text", KEY.CONTROL + KEY.ENTER + KEY.RELEASE);
      await open_page(driver, "settings");
      await driver.click('.settings-categories [data-category="updates"]');
      await driver.wait_value(`const install = [...document.querySelectorAll(".app-updates-actions button")].find((button) => button.textContent === "Install update");
        return [install?.disabled, document.querySelector(".app-updates-note")?.textContent];`,
      [true, "Wait for 1 active instances to finish before installing or restarting."], "the install held back", 30000);

      // A page loaded while the turn runs knows it from the native side's
      // live turns alone (no "started" event comes again): the install after
      // a fresh download is held back all the same.
      await driver.run(`location.reload();`);
      await driver.wait_value(text_of(".notice-toast .notice-text"), "Veltrane 0.7.3 is available", "the update notice again", 60000);
      await driver.click_text(".notice-toast .notice-action", "View update");
      await driver.click_text(".app-updates-actions button", "Download update");
      await driver.wait_value(`const install = [...document.querySelectorAll(".app-updates-actions button")].find((button) => button.textContent === "Install update");
        return [document.querySelector(".app-updates-phase")?.textContent, install?.disabled, document.querySelector(".app-updates-note")?.textContent];`,
      ["Update downloaded and signature verified", true, "Wait for 1 active instances to finish before installing or restarting."],
      "the install held back after the reload", 60000);
    } finally {
      await app.close();
    }
  });
});

describe("the browser preview's background image", () => {
  let preview;
  before(async () => {
    preview = await Preview.open({ dist: process.env.VELTRANE_PAGE_DIST });
  });
  after(() => preview?.close());

  test("an image chosen in the file input is kept in browser storage and shown again after a reload", async () => {
    const { driver } = preview;
    await driver.navigate(preview.origin + "/");
    await open_page(driver, "settings");
    await driver.click('.settings-categories [data-category="appearance"]');
    // A PNG drawn on a canvas, handed to the section's file input as a person's choice would be.
    await driver.wait_for(`const input = document.querySelector(".appearance-background input[type=file]");
      if (!input) return false;
      const canvas = Object.assign(document.createElement("canvas"), { width: 64, height: 48 });
      const context = canvas.getContext("2d");
      context.fillStyle = "#3a6ea5";
      context.fillRect(0, 0, 64, 48);
      const blob = await new Promise((resolve) => canvas.toBlob(resolve, "image/png"));
      const files = new DataTransfer();
      files.items.add(new File([blob], "chosen.png", { type: "image/png" }));
      input.files = files.files;
      input.dispatchEvent(new Event("change", { bubbles: true }));
      return true;`, "the file input");
    const shown = `const layer = document.querySelector(".app-background-layer");
      return document.documentElement.dataset.appBackground === "ready" && layer?.style.backgroundImage.startsWith('url("blob:')
        && JSON.parse(localStorage.getItem("veltrane.preview.v1") ?? "{}").settings?.backgroundImage;`;
    const stored = await driver.wait_for(shown, "the chosen background shown and stored", 30000);
    assert.equal(stored.name, "chosen.png");
    assert.match(stored.path, /^preview-background:[0-9a-f-]{36}$/);
    await driver.navigate(preview.origin + "/");
    assert.deepEqual(await driver.wait_for(shown, "the background after a reload", 30000), stored);
  });
});
