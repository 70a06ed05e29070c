#!/usr/bin/env node
// Workspace references and attachments, measured in the real window:
//   1. from the last keystroke of an "@" query to the shown list, over a
//      working directory of 30,000 entries, against the bare
//      search_workspace_entries call for the same query in the same run;
//   2. read_pasted_attachments of a 30 MiB pasted file (nothing on the
//      clipboard) against save_clipboard_file given the same bytes already
//      in base64;
//   3. a stored conversation of 200 image attachments: the thumbnail reads
//      made before any scrolling.
// Needs a built tree, a display and a session bus:
//   VELTRANE_BUILD_DIR=build xvfb-run -a dbus-run-session -- node bench/frontend/attachments/run-webkit.mjs
import { mkdirSync, writeFileSync } from "node:fs";
import { join, resolve } from "node:path";

const build = resolve(process.env.VELTRANE_BUILD_DIR ?? "build");
process.env.VELTRANE_APP ??= join(build, "veltrane");
process.env.VELTRANE_CMD ??= join(build, "veltrane-cmd");
const { DataHome, launch_app } = await import("../../../tests/e2e/support/app.mjs");
const { module_script } = await import("../../../tests/e2e/support/minibrowser.mjs");

const ROUNDS = 15;
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const png = Buffer.from("iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAIAAACQd1PeAAAADElEQVR4nGP4z8AAAAMBAQDJ/pLvAAAAAElFTkSuQmCC", "base64");

// 150 folders of 199 files: 30,000 entries.
function large_folder(home) {
  const work = join(home.path, "work");
  for (let folder = 0; folder < 150; folder += 1) {
    const dir = join(work, `part-${String(folder).padStart(3, "0")}`);
    mkdirSync(dir, { recursive: true });
    for (let file = 0; file < 199; file += 1) writeFileSync(join(dir, `file-${folder}-${file}.txt`), "");
  }
  return work;
}

function workspace(work, messages) {
  const created = "2026-01-01T00:00:00.000Z";
  return {
    version: 2, goals: [], agents: [], settings: { runtimes: [], models: [], language: "en" },
    tasks: [{
      id: "bench", title: "Bench", directory: work, workingDirectories: [work], mode: "solo", members: [], createdAt: created,
      messages: messages.map((text, index) => ({ id: `m${index}`, role: "user", text, createdAt: created })),
      runs: [], events: [],
    }],
    activeTaskId: "bench",
  };
}

async function element(driver, css) {
  return Object.values(await driver.request("POST", `${driver.session}/element`, { using: "css selector", value: css }))[0];
}

async function keystroke_to_list(driver, work) {
  await driver.wait_for(`return document.querySelector("textarea.send-text:not([disabled])");`, "the text area", 60000);
  const area = await element(driver, "textarea.send-text");
  await driver.request("POST", `${driver.session}/element/${area}/click`, {});
  const shown = [];
  const bare = [];
  for (let round = 0; round < ROUNDS; round += 1) {
    const query = `file-${round * 7}-${round + 10}`;
    const typed = await driver.run(`return document.querySelector("textarea.send-text").value.length;`);
    const erase = "\uE010" + "\uE003".repeat(typed);
    await driver.request("POST", `${driver.session}/element/${area}/value`, { text: erase + "@" + query.slice(0, -1) });
    await driver.wait_for(`return document.querySelector("textarea.send-text").value === "@" + args[0]
      && document.querySelector(".reference-picker .reference-status")?.textContent !== "Finding files…";`, "the partial query's list", 30000, query.slice(0, -1));
    await driver.run(`
      const query = args[0];
      const bench = (window.__bench = {});
      document.addEventListener("keydown", (event) => { if (event.key === query.at(-1)) bench.key ??= performance.now(); }, { capture: true, once: true });
      const observer = new MutationObserver(() => {
        const options = document.querySelectorAll(".reference-picker [role=option]").length;
        if (document.querySelector("textarea.send-text").value !== "@" + query || options === 0) return;
        observer.disconnect();
        // The list is in the document; a frame under Xvfb on a busy machine
        // can come hundreds of milliseconds later, so it is not waited for.
        bench.shown = performance.now();
      });
      observer.observe(document.body, { subtree: true, childList: true, characterData: true, attributes: true });`, query);
    await driver.request("POST", `${driver.session}/element/${area}/value`, { text: query.at(-1) });
    const result = await driver.wait_for(`const { key, shown } = window.__bench; return shown && { key, shown };`, "the list", 30000);
    shown.push(result.shown - result.key);
    bare.push(await driver.run(`
      const start = performance.now();
      await window.__VELTRANE_IPC__.invoke("search_workspace_entries", { directories: [args[0]], query: args[1] });
      return performance.now() - start;`, work, query));
  }
  return { shown_ms: median(shown), search_ms: median(bare) };
}

async function pasted_file(driver) {
  const wrappers = await module_script("frontend/src/shell/commands.ts");
  await driver.run(`${wrappers}; window.__wrappers = page_module;`);
  // One WebDriver call per measurement, each making its own 30 MiB of random
  // bytes (untimed) so that nothing large outlives it.
  const time = (call) => driver.run(`
    const bytes = new Uint8Array(30 * 1024 * 1024);
    for (let at = 0; at < bytes.length; at += 65536) crypto.getRandomValues(bytes.subarray(at, at + 65536));
    const file = new File([bytes], "big.bin");
    const base64 = args[0] === "save" ? bytes.toBase64() : null;
    const start = performance.now();
    let outcome = "stored";
    const call = args[0] === "save"
      ? window.__VELTRANE_IPC__.invoke("save_clipboard_file", { name: "big.bin", data: base64 })
      : window.__wrappers.read_pasted_attachments([file]);
    await call.catch((error) => (outcome = String(error?.message ?? error)));
    return { ms: performance.now() - start, outcome };`, call);
  const wrapper = [], save = [];
  for (let round = 0; round < 3; round += 1) {
    wrapper.push(await time("wrapper"));
    save.push(await time("save"));
  }
  return {
    wrapper_ms: median(wrapper.map((each) => each.ms)), save_ms: median(save.map((each) => each.ms)),
    wrapper_outcome: wrapper[0].outcome, save_outcome: save[0].outcome,
  };
}

async function thumbnail_reads() {
  const home = new DataHome();
  const images = join(home.path, "images");
  mkdirSync(images, { recursive: true });
  const messages = [];
  for (let index = 0; index < 200; index += 1) {
    const path = join(images, `shot-${index}.png`);
    writeFileSync(path, png);
    messages.push(`Image ${index}\n\nAttachments (local file paths):\n- ${JSON.stringify(`shot-${index}.png`)}: ${JSON.stringify(path)}`);
  }
  const seeded = new DataHome();
  seeded.seed(workspace(images, messages));
  const app = await launch_app({ home: seeded, page: "tasks", env: { LANG: "en_US.UTF-8" } });
  try {
    await app.driver.request("POST", `${app.driver.session}/window/rect`, { width: 1440, height: 900 });
    await app.driver.wait_for(`return document.querySelectorAll(".attachment-thumbnail").length === 200;`, "the conversation", 60000);
    // Reads start as thumbnails come near; let every started one settle.
    await new Promise((done) => setTimeout(done, 3000));
    // Awaited here: the window must outlive the call, and `finally` closes it.
    return await app.driver.run(`
      const states = [...document.querySelectorAll(".attachment-thumbnail")].map((each) => each.dataset.state);
      return { thumbnails: states.length, read: states.filter((state) => state !== "loading").length };`);
  } finally {
    await app.close();
    seeded.remove();
    home.remove();
  }
}

// Each measurement in a window of its own.
async function in_window(workspace_state, measure) {
  const home = new DataHome();
  try {
    const state = typeof workspace_state === "function" ? workspace_state(home) : workspace_state;
    home.seed(state);
    const app = await launch_app({ home, page: "tasks", env: { LANG: "en_US.UTF-8" } });
    try {
      await app.driver.request("POST", `${app.driver.session}/timeouts`, { script: 10 * 60 * 1000 });
      await app.driver.request("POST", `${app.driver.session}/window/rect`, { width: 1440, height: 900 });
      return await measure(app.driver, state);
    } finally {
      await app.close();
    }
  } finally {
    home.remove();
  }
}

const search = await in_window((home) => workspace(large_folder(home), []),
  (driver, state) => keystroke_to_list(driver, state.tasks[0].directory));
console.log(JSON.stringify({ search }));
const reads = await thumbnail_reads();
console.log(JSON.stringify({ reads }));
const paste = await in_window({ version: 2, goals: [], agents: [], settings: { language: "en" }, tasks: [] }, pasted_file);
console.log(JSON.stringify({ paste }));
console.log(`last keystroke to shown list over 30,000 entries: median ${search.shown_ms.toFixed(1)} ms; search_workspace_entries alone: median ${search.search_ms.toFixed(1)} ms; difference ${(search.shown_ms - search.search_ms).toFixed(1)} ms (the pause before searching is 100 ms)`);
console.log(`read_pasted_attachments of 30 MiB: median ${paste.wrapper_ms.toFixed(1)} ms; save_clipboard_file with the base64 given: median ${paste.save_ms.toFixed(1)} ms; ratio ${(paste.wrapper_ms / paste.save_ms).toFixed(2)} (answers: ${paste.wrapper_outcome} / ${paste.save_outcome})`);
console.log(`200 stored image attachments: ${reads.read} of ${reads.thumbnails} thumbnails read before any scrolling`);
