// Workspace references and attachments in the real window: stored user
// messages show their attachment paragraph as a thumbnail and file chips (a
// paragraph with a relative path as written), typing "@" in the workbench's
// text area lists entries of the task's working directory, one of which
// Enter inserts, an image declaring 20000 x 20000 pixels is refused without
// growing the web process, a pasted file is stored and previewed (a file list
// that a copy in the window's page put on the clipboard attaches nothing), and an imported
// background image is shown through the asset scheme.
import { after, describe, test } from "node:test";
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { mkdirSync, readFileSync, realpathSync, symlinkSync, writeFileSync } from "node:fs";
import { basename, dirname, join } from "node:path";
import { deflateSync } from "node:zlib";
import { DataHome, config, launch_app, web_process_rss_kib } from "./support/app.mjs";
import { KEY } from "./support/webdriver.mjs";

// One red pixel.
const png = Buffer.from("iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAIAAACQd1PeAAAADElEQVR4nGP4z8AAAAMBAQDJ/pLvAAAAAElFTkSuQmCC", "base64");

// A PNG of 20000 x 20000 pixels in 50 KB (one bit each, all black): drawn,
// it would take 1.6 GB of the web process.
function bomb_png() {
  const crc_table = Array.from({ length: 256 }, (_, n) => {
    let c = n;
    for (let k = 0; k < 8; k += 1) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    return c >>> 0;
  });
  const crc = (bytes) => (bytes.reduce((c, byte) => crc_table[(c ^ byte) & 255] ^ (c >>> 8), 0xffffffff) ^ 0xffffffff) >>> 0;
  const chunk = (type, body) => {
    const typed = Buffer.concat([Buffer.from(type, "latin1"), body]);
    const length = Buffer.alloc(4);
    length.writeUInt32BE(body.length);
    const sum = Buffer.alloc(4);
    sum.writeUInt32BE(crc(typed));
    return Buffer.concat([length, typed, sum]);
  };
  const header = Buffer.alloc(13);
  header.writeUInt32BE(20000, 0);
  header.writeUInt32BE(20000, 4);
  header[8] = 1;  // one bit of grey per pixel
  const rows = Buffer.alloc(20000 * (1 + 2500));
  return Buffer.concat([Buffer.from("\x89PNG\r\n\x1a\n", "latin1"), chunk("IHDR", header), chunk("IDAT", deflateSync(rows, { level: 9 })),
    chunk("IEND", Buffer.alloc(0))]);
}

// 24 x 16 pixels, for the pasted file and the background image.
const picture = readFileSync(new URL("../media/fixtures/small-tiff-reference.png", import.meta.url));

function fixture_folder(home) {
  const work = join(home.path, "work");
  mkdirSync(join(work, "docs"), { recursive: true });
  mkdirSync(join(work, "src"), { recursive: true });
  writeFileSync(join(work, "docs", "plan.md"), "# Plan\n");
  writeFileSync(join(work, "src", "main.ts"), "export {};\n");
  writeFileSync(join(work, "shot.png"), png);
  writeFileSync(join(work, "bomb.png"), bomb_png());
  writeFileSync(join(work, "notes.pdf"), "%PDF-1.4\n");
  return work;
}

const paragraph = (text, attachments) =>
  `${text}\n\nAttachments (local file paths):\n${attachments.map(([name, path]) => `- ${JSON.stringify(name)}: ${JSON.stringify(path)}`).join("\n")}`;

function seeded_workspace(work) {
  const created = "2026-01-01T00:00:00.000Z";
  const user = (id, text) => ({ id, role: "user", text, createdAt: created });
  return {
    version: 2,
    goals: [],
    agents: [],
    settings: { runtimes: [], models: [], language: "en" },
    tasks: [{
      id: "files", title: "Files", directory: work, workingDirectories: [work], mode: "solo", members: [], createdAt: created,
      messages: [
        user("with-files", paragraph("Check these", [["shot.png", join(work, "shot.png")], ["notes.pdf", join(work, "notes.pdf")]])),
        user("relative", paragraph("Relative", [["shot.png", "work/shot.png"]])),
        user("bomb", paragraph("Huge", [["bomb.png", join(work, "bomb.png")]])),
      ],
      runs: [],
      events: [],
    }],
    activeTaskId: "files",
  };
}

describe("workspace references and attachments", () => {
  const homes = [];
  after(() => homes.forEach((made) => made.remove()));

  test("stored attachments show as a thumbnail and chips; @ inserts a file of the working directory; a paste is stored; a background shows", async () => {
    const home = new DataHome();
    homes.push(home);
    const work = fixture_folder(home);
    writeFileSync(join(work, "sky.png"), picture);
    home.seed(seeded_workspace(work));
    // The application reaches its data directory through a link.
    const beside = new DataHome();
    homes.push(beside);
    const linked = join(beside.path, "data");
    symlinkSync(home.path, linked);
    const app = await launch_app({ home, page: "tasks", env: { LANG: "en_US.UTF-8", XDG_DATA_HOME: linked } });
    const { driver } = app;
    try {
      await driver.request("POST", `${driver.session}/window/rect`, { width: 1440, height: 900 });
      const shown = await driver.wait_for(`
        const bodies = [...document.querySelectorAll(".user-message-body")];
        const thumbnail = bodies[0]?.querySelector(".attachment-thumbnail");
        if (bodies.length < 2 || !thumbnail || thumbnail.dataset.state === "loading") return null;
        const chip = bodies[0].querySelector(".attachment-chip");
        const image = thumbnail.querySelector("img");
        // The thumbnail is loaded once its bytes are in; the engine decodes them a moment later.
        if (image && !image.complete) return null;
        return {
          text: bodies[0].querySelector(".user-message-text")?.textContent,
          list: bodies[0].querySelector(".message-attachments")?.getAttribute("aria-label"),
          chip: [chip?.textContent, chip?.getAttribute("title")],
          thumbnail: thumbnail.dataset.state,
          decoded: image ? image.complete && image.naturalWidth : null,
          failure: thumbnail.querySelector(".thumbnail-failed")?.getAttribute("title") ?? null,
          relative: [bodies[1].querySelector(".user-message-text")?.textContent, bodies[1].querySelector(".message-attachments")],
        };`, "the stored messages");
      assert.equal(shown.text, "Check these");
      assert.equal(shown.list, "Message attachments");
      assert.equal(shown.chip[1], `notes.pdf\n${join(work, "notes.pdf")}`);
      assert.match(shown.chip[0], /notes\.pdf$/);
      // The image is read through the native side and decoded.
      assert.deepEqual([shown.thumbnail, shown.decoded, shown.failure], ["loaded", 1, null]);
      assert.deepEqual(shown.relative, [paragraph("Relative", [["shot.png", "work/shot.png"]]), null]);

      // An image that declares 20000 x 20000 pixels is refused from its header, never decoded.
      const rss_before = web_process_rss_kib(driver.process.pid);
      await driver.run(`document.querySelectorAll(".user-message-body")[2].scrollIntoView();`);
      const bomb = await driver.wait_for(`const thumbnail = document.querySelectorAll(".user-message-body")[2]?.querySelector(".attachment-thumbnail");
        return thumbnail && thumbnail.dataset.state !== "loading" && { state: thumbnail.dataset.state, text: thumbnail.textContent,
          images: thumbnail.querySelectorAll("img").length };`, "the huge image refused");
      assert.deepEqual(bomb, { state: "too_large", text: "Image is too large to display: 20000 × 20000 pixels, above the limit of 50 million pixels.Retry",
        images: 0 });
      await driver.run(`return new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)));`);
      const rss_after = web_process_rss_kib(driver.process.pid);
      console.log(`web process ${Math.round(rss_before / 1024)} MiB before the huge image, ${Math.round(rss_after / 1024)} MiB after`);
      assert.ok(rss_after - rss_before < 200 * 1024, `the web process grew from ${rss_before} to ${rss_after} KiB`);

      const area = "textarea.send-text";
      // A query matches a full path too, so it is one the test's random
      // temporary folder's name cannot hold ("pl" once matched every entry).
      await driver.type(area, "see @plan.");
      const picker = await driver.wait_for(`
        const picker = document.querySelector(".reference-picker");
        const options = [...(picker?.querySelectorAll("[role=option]") ?? [])];
        // Only the answer to the whole query is ever listed.
        if (document.querySelector("textarea.send-text").value !== "see @plan." || options.length === 0) return null;
        return {
          label: picker.querySelector("[role=listbox]").getAttribute("aria-label"),
          options: options.map((option) => [option.querySelector(".reference-entry-name").textContent,
            option.querySelector(".reference-entry-path").textContent, option.getAttribute("aria-selected")]),
        };`, "the picker's entries");
      assert.deepEqual(picker, {
        label: "Files and folders in working directories",
        options: [["plan.md", "docs/plan.md", "true"]],
      });
      // Enter inserts the highlighted entry's path and keeps typing in place.
      await driver.keys(area, KEY.ENTER);
      await driver.wait_for(`return document.querySelector(".reference-picker") === null;`, "Enter to insert the entry");
      const inserted = `see @${JSON.stringify(join(work, "docs", "plan.md"))} `;
      assert.deepEqual(await driver.run(`
        const area = document.querySelector("textarea.send-text");
        return [area.value, area.selectionStart, document.activeElement === area];`), [inserted, inserted.length, true]);

      // Escape closes the picker until the text changes.
      await driver.keys(area, "@sr");
      await driver.wait_for(`return document.querySelector("textarea.send-text").value.endsWith("@sr")
        && document.querySelectorAll(".reference-picker [role=option]").length > 0;`, "a second query's entries");
      await driver.keys(area, KEY.ESCAPE);
      await driver.wait_for(`return document.querySelector(".reference-picker") === null;`, "Escape to close the picker");
      assert.equal(await driver.run(`return document.querySelector("textarea.send-text").value;`), inserted + "@sr");

      // A copy in the window's page, with the X server's keys as the person's,
      // that names a file beside its words: the clipboard's file list is the
      // page's, not files the person copied, so it attaches nothing.
      const { x, y } = await driver.run(`const box = document.querySelector("textarea.send-text").getBoundingClientRect();
        return { x: Math.round(box.left + 20), y: Math.round(box.top + box.height / 2) };`);
      const run_x = (...args) => spawnSync("xdotool", args, { encoding: "utf8" }).stdout;
      const [window] = run_x("search", "--onlyvisible", "--name", `^${config.productName}$`).split("\n");
      run_x("mousemove", "--window", window, String(x), String(y), "click", "1");
      await driver.run(`document.addEventListener("copy", (event) => {
          event.clipboardData.setData("text/plain", "copied words");
          event.clipboardData.setData("text/uri-list", "file://" + args[0]);
          event.preventDefault();
          window.copied = true;
        }, { once: true });
        document.querySelector("textarea.send-text").select();`, join(work, "sky.png"));
      run_x("key", "ctrl+c");
      await driver.wait_for(`return window.copied === true;`, "the page's copy");

      // A pasted file (the X clipboard holds only that page's file list) is stored as an attachment and previewed.
      await driver.run(`const data = new DataTransfer();
        data.items.add(new File([Uint8Array.from(atob(args[0]), (c) => c.charCodeAt(0))], "pasted.png", { type: "image/png" }));
        const area = document.querySelector("textarea.send-text");
        area.focus();
        area.dispatchEvent(new ClipboardEvent("paste", { clipboardData: data, bubbles: true, cancelable: true }));`,
      picture.toString("base64"));
      const pasted = await driver.wait_for(`
        const thumbnail = document.querySelector(".send-attachments .attachment-thumbnail");
        const failure = document.querySelector(".send-error")?.textContent;
        if (failure) return { failure };
        if (!thumbnail || thumbnail.dataset.state === "loading") return null;
        const image = thumbnail.querySelector("img");
        // "loaded" is the page's state; the image element decodes its data URL after it.
        if (image && !image.complete) return null;
        return { status: document.querySelector(".send-status")?.textContent, state: thumbnail.dataset.state,
          size: image ? [image.naturalWidth, image.naturalHeight] : null,
          title: thumbnail.querySelector(".thumbnail-open")?.getAttribute("title") };`, "the pasted file stored and previewed");
      assert.deepEqual([pasted.status, pasted.state, pasted.size], ["1 attachment added", "loaded", [24, 16]], JSON.stringify(pasted));
      const [pasted_name, pasted_path] = pasted.title.split("\n");
      assert.equal(pasted_name, "pasted.png");
      assert.ok(pasted_path.startsWith(join(linked, config.identifier, "attachments") + "/"), pasted_path);
      assert.deepEqual(readFileSync(pasted_path), picture);

      // A background image: imported, read back as its canonical path (the data
      // directory is reached through a link) and shown through the asset scheme,
      // which refuses "..", paths outside its scope and links inside it.
      const { ok: stored } = await driver.call("import_background_image", { path: join(work, "sky.png") });
      assert.equal(stored?.name, "sky.png");
      const { ok: read } = await driver.call("read_background_image", { path: stored.path });
      const folder = dirname(read.path);
      assert.equal(read.path, realpathSync(read.path));
      assert.deepEqual(readFileSync(read.path), picture);
      symlinkSync(join(work, "sky.png"), join(folder, "link.png"));
      const configured = join(linked, config.identifier, "appearance", "backgrounds", basename(folder));
      const loads = await driver.run(`const load = (url) => new Promise((resolve) => {
          const image = new Image();
          image.onload = () => resolve([image.naturalWidth, image.naturalHeight]);
          image.onerror = () => resolve("refused");
          image.src = url;
        });
        const url = (path) => "asset://localhost" + path.split("/").map(encodeURIComponent).join("/");
        // Slashes written as %2F reach the scheme as they are, past the URL parser's own ".." rule.
        const up = url(args[4]) + "%2F..%2F" + encodeURIComponent(args[5]) + "%2Fsky.png";
        return Promise.all([url(args[0]), url(args[1]), url(args[2]), url(args[3]), up].map(load));`,
      read.path, join(configured, "sky.png"), join(folder, "link.png"), join(work, "sky.png"),
      folder, basename(folder));
      assert.deepEqual(loads, [[24, 16], [24, 16], "refused", "refused", "refused"]);
    } finally {
      await app.close();
    }
  });
});
