// The workspace store end to end in the browser preview (MiniBrowser): the
// workspace kept in local storage across reloads, a version 1 text upgraded
// with its backup written once.
import { describe, test } from "node:test";
import assert from "node:assert/strict";
import { Preview } from "./support/minibrowser.mjs";
import { eventually } from "./support/webdriver.mjs";

const shown_title = `return document.querySelector(".active-task-title")?.textContent ?? null;`;
const task = (extra) => ({
  id: "t", title: "Seeded task", directory: "/tmp", workingDirectories: ["/tmp"], mode: "solo", members: [], createdAt: "2026-01-01T00:00:00.000Z",
  messages: [], runs: [], events: [], ...extra,
});

describe("the workspace store in the browser preview", () => {
  test("a reload keeps the workspace, and a version 1 text is upgraded with its backup written once", async () => {
    const preview = await Preview.open({ dist: process.env.VELTRANE_PAGE_DIST });
    try {
      const { driver, origin } = preview;
      // A document of the page's origin that is not the page: nothing starts and stores a demo.
      await driver.navigate(origin + "/no-page-here");
      await driver.run(`localStorage.clear(); localStorage.setItem("veltrane.preview.v1", args[0]);`,
        JSON.stringify({ version: 1, settings: { runtimes: [], models: [] }, tasks: [task({ title: "Version one" })], activeTaskId: "t" }));
      await driver.navigate(origin + "/");
      assert.equal(await driver.wait_for(shown_title, "the stored task", 30000), "Version one");
      const stored = () => driver.run(`return [localStorage.getItem("veltrane.preview.v1"), localStorage.getItem("veltrane.preview.v1.backup")];`);
      const [text, backup] = await eventually(async () => {
        const pair = await stored();
        return JSON.parse(pair[0]).version === 2 ? pair : null;
      }, "the upgraded text");
      assert.equal(JSON.parse(backup).version, 1);
      await driver.navigate(origin + "/");
      assert.equal(await driver.wait_for(shown_title, "the reloaded task", 30000), "Version one");
      const [, backup_after] = await stored();
      assert.equal(backup_after, backup);
      assert.equal(JSON.parse((await stored())[0]).tasks[0].title, JSON.parse(text).tasks[0].title);
    } finally {
      await preview.close();
    }
  });
});
