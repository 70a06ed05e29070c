// The page's foundations in WebKit: the link check agrees with the native
// one, language, theme and font come from the stored settings or the
// system's locale in the real window, and the browser preview (MiniBrowser,
// serving the built page from 127.0.0.1) loads at start what the page
// document names and only the lazy chunks of a workspace to show (the
// workbench and the Markdown renderer), and speaks its stored language while
// the update refusal stays English.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { DataHome, launch_app, open_page } from "./support/app.mjs";
import { Preview, module_script } from "./support/minibrowser.mjs";
import { eventually } from "./support/webdriver.mjs";

const link_table = JSON.parse(readFileSync(new URL("../shell/web_links.json", import.meta.url), "utf8"));
const page_dist = process.env.VELTRANE_PAGE_DIST;

// What the page shows once it has rendered.
const page_state = `const root = document.documentElement;
  const bar = document.querySelector(".status-bar .status-environment");
  if (!bar?.textContent) return null;
  return {
    lang: root.lang,
    status: bar.textContent,
    theme: root.dataset.theme,
    preference: root.dataset.themePreference,
    dark: root.classList.contains("dark"),
    font: getComputedStyle(root).getPropertyValue("--app-font-sans").trim(),
    theme_color: document.querySelector('meta[name="theme-color"]').content,
  };`;

describe("the real window", () => {
  const homes = [];
  const home = () => {
    const made = new DataHome();
    homes.push(made);
    return made;
  };
  after(() => homes.forEach((made) => made.remove()));

  test("stored settings give the page its language, theme and font, and the window its theme", async () => {
    const seeded = home();
    seeded.seed({ settings: { language: "zh", theme: "cobalt2", fontFamily: "DejaVu Serif" }, tasks: [] });
    const app = await launch_app({ home: seeded, env: { LANG: "en_US.UTF-8" } });
    try {
      const shown = await app.driver.wait_for(page_state, "the page to render", 60000);
      assert.deepEqual(shown, {
        lang: "zh-CN",
        status: "本地桌面应用",
        theme: "cobalt2",
        preference: "cobalt2",
        dark: true,
        font: shown.font,
        // The palette's background (#193549), as the registered colour token computes.
        theme_color: "rgb(25, 53, 73)",
      });
      assert.ok(shown.font.startsWith('"DejaVu Serif", '), shown.font);
      const window_theme = await app.driver.wait_for(
        `return window.__VELTRANE_IPC__.invoke("plugin:window|theme").then((theme) => theme === "dark" && theme);`,
        "the window's theme to follow",
      );
      assert.equal(window_theme, "dark");

      // The page's own link check, run in this window's engine, answers as
      // the native check does for every row of their shared table.
      const check = await module_script("frontend/src/shell/web_link.ts");
      const rows = link_table.groups.flatMap((group) => group.cases);
      const answers = await app.driver.run(`${check}; return args[0].map((link) => page_module.normalize_web_link(link));`, rows.map(([link]) => link));
      const native = await app.driver.run(`return Promise.all(args[0].map((url) =>
          window.__VELTRANE_IPC__.invoke("open_external_url", { url }).then(() => "opened", (error) => error)));`,
        rows.filter(([, opened]) => opened === null).map(([link]) => link));
      assert.deepEqual(answers, rows.map(([, opened]) => opened));
      assert.ok(native.every((answer) => answer === "Only HTTP or HTTPS web links without login credentials can be opened."));

    } finally {
      await app.close();
    }
  });

  for (const [lang, expected] of [["zh_CN.UTF-8", { lang: "zh-CN", status: "本地桌面应用" }], ["ja_JP.UTF-8", { lang: "en", status: "Local desktop app" }]]) {
    test(`without a stored language, LANG=${lang} gives ${expected.lang}`, async () => {
      const app = await launch_app({ home: home(), env: { LANG: lang } });
      try {
        const shown = await app.driver.wait_for(page_state, "the page to render", 60000);
        assert.deepEqual({ lang: shown.lang, status: shown.status }, expected);
      } finally {
        await app.close();
      }
    });
  }
});

describe("the browser preview in MiniBrowser", () => {
  let preview;
  before(async () => {
    preview = await Preview.open({ dist: page_dist });
  });
  after(() => preview?.close());

  // The page's assets that have loaded beyond those its document names (the
  // window's own scheme leaves no resource entries; the same build served over
  // HTTP does), each by the module its chunk is named after.
  const lazy_chunks = async () => {
    const { named, loaded } = await preview.driver.run(`const assets = (paths) => paths.map((path) => new URL(path, location.href).pathname)
        .filter((path) => path.startsWith("/assets/"));
      const document_text = await fetch("/").then((answer) => answer.text());
      return {
        named: assets([...document_text.matchAll(/(?:src|href)="([^"]+)"/g)].map((match) => match[1])),
        loaded: assets(performance.getEntriesByType("resource").map((entry) => entry.name)),
      };`);
    assert.ok(loaded.some((path) => named.includes(path) && path.endsWith(".js")), "the entry chunk is among the resource entries");
    const lazy = loaded.filter((path) => !named.includes(path)).map((path) => path.replace(/^\/assets\/(.+)-[\w-]{8}\.(\w+)$/, "$1.$2"));
    return [...new Set(lazy)].sort();
  };

  test("announces itself, and speaks the language stored under the former key", async () => {
    await preview.driver.navigate(preview.origin + "/");
    const plain = await preview.driver.wait_for(page_state, "the preview to render", 60000);
    assert.equal(plain.status, "Browser preview");
    assert.equal(plain.lang, "en");
    // The first run's demo conversation: the workbench and the Markdown
    // renderer for its reply, each a chunk of its own that the document does
    // not name, with the chunks of the modules the workbench shares with the
    // renderer and with the agents page. Both are fetched once the window has
    // started, before any task is opened.
    await eventually(async () => {
      const lazy = await lazy_chunks();
      return lazy.includes("WorkspaceWorkbench.js") && lazy.includes("MarkdownMessage.js");
    }, "the workbench's and the renderer's chunks before a task is opened", 60000);
    await open_page(preview.driver, "tasks");
    await preview.driver.wait_for(`return document.querySelector(".message-group .markdown-message:not(.markdown-pending)") !== null;`,
      "the demo reply in Markdown");
    // (Code they share with other lazy views comes in chunks rollup names after one of its modules.)
    const lazy = await lazy_chunks();
    for (const chunk of ["MarkdownMessage.css", "MarkdownMessage.js", "WorkspaceWorkbench.css", "WorkspaceWorkbench.js"]) {
      assert.ok(lazy.includes(chunk), `${chunk} among ${lazy.join(", ")}`);
    }

    await preview.driver.run(`localStorage.clear();
      localStorage.setItem("lumentarium.preview.v1", JSON.stringify({ settings: { language: "zh", theme: "light" } }));`);
    await preview.driver.navigate(preview.origin + "/");
    const stored = await preview.driver.wait_for(page_state, "the preview to render again", 60000);
    assert.deepEqual([stored.lang, stored.status, stored.theme, stored.dark], ["zh-CN", "浏览器预览", "light", false]);

    // That record alone is no workspace the page can load: with nothing to
    // show, no lazy chunk loads.
    await preview.driver.wait_for(`return document.getElementById("workspace")?.dataset.state === "failed";`, "the load failure");
    assert.deepEqual(await lazy_chunks(), []);

    const refusals = await preview.call_module("tests/e2e/page_probes/preview_language.ts", "shown_refusals");
    assert.deepEqual(refusals, {
      language: "zh",
      scan: "浏览器预览无法扫描本机环境。请在桌面应用中使用自动检测。",
      update: "App updates are available in the desktop app.",
    });
  });
});
