// The task workbench in the real window: the first-run demo, a stored Claude
// Code reply rendered as Markdown (a path as a link, an image never fetched,
// a web link that opens in the inspector while the page stays where it is),
// the task's artifacts (of a long history too) and their preview (an HTML file made inert, a
// Markdown file and its source, a PDF read in ranges page by page, a web page
// that cannot reach the command scheme), the run's trace with its keys and export,
// the inspector closing on Escape with the focus back on its toggle and by
// itself in a window narrower than 1,280 px, and a long run of output shown
// as it came while it grows, as Markdown once the run has ended.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { chmodSync, existsSync, mkdirSync, readFileSync, readdirSync, writeFileSync } from "node:fs";
import { createServer } from "node:http";
import { join } from "node:path";
import { AgentHome, DataHome, app_read_bytes, fake_agents, launch_app, ready_and_saved } from "./support/app.mjs";
import { created, onboarding_done } from "./support/records.mjs";
import { KEY, eventually } from "./support/webdriver.mjs";
import { write_pdf } from "./support/pdf_file.mjs";

// Events recorded by scripts/record-golden-events (scenarios claude-markdown,
// and claude-artifacts: the real Claude Code tool writing report.html, then
// answering with the page as a named `html` block and a link to the file).
const recorded = readFileSync(new URL("./fixtures/claude-markdown.jsonl", import.meta.url), "utf8");
const recorded_artifacts = readFileSync(new URL("./fixtures/claude-artifacts.jsonl", import.meta.url), "utf8");
const recorded_directory = "/tmp/veltrane-golden/work";

const claude = {
  id: "claude", name: "Claude Code", executable: "claude", adapter: "claude", enabled: true, args: [], defaultModel: "",
};
const member = { id: "member-1", name: "Claude Code", role: "Execution", runtimeId: "claude", modelId: "" };

// Files the task saved earlier, each with the link in it that a click must not follow.
const corpus = (host) => `<!doctype html><html><head><title>Corpus</title>
<link rel="stylesheet" href="http://${host}/sheet.css"><style>@import url("http://${host}/import.css"); p { color: rgb(200, 0, 0) }</style>
<meta http-equiv="refresh" content="5;url=http://${host}/refresh"><base href="http://${host}/base/"></head><body>
<p data-probe><a href="http://${host}/link" target="_top" ping="http://${host}/ping">A link</a></p>
<img data-probe src="data:image/gif;base64,R0lGODlhAQABAAAAACw=" usemap="#m" width="40" height="40" alt="map"><map name="m"><area shape="rect" coords="0,0,40,40" href="http://${host}/area"></map>
<form action="http://${host}/form"><button data-probe>Send</button></form><button data-probe formaction="http://${host}/formaction">Send too</button>
<img data-probe src="x" onerror="location.href='http://${host}/onerror'" alt="broken">
<script>location.href = "http://${host}/script";</script>
<object data="http://${host}/object"></object><embed src="http://${host}/embed"><iframe srcdoc="<a href='http://${host}/srcdoc'>x</a>"></iframe>
<svg data-probe width="120" height="30"><a xlink:href="http://${host}/xlink"><rect width="120" height="30" fill="teal"/></a></svg>
<svg data-probe width="120" height="30"><a><animate attributeName="href" to="http://${host}/animate" begin="0s" fill="freeze"/><set attributeName="href" to="http://${host}/set"/><rect width="120" height="30" fill="olive"/></a></svg>
<div data-probe style="width: 200px; height: 30px"><template shadowrootmode="open"><a href="http://${host}/shadow" style="display: block; height: 30px">Shadow link</a></template></div>
</body></html>`;

// A long history (over the 2,000 events whose artifacts are found as the
// task is drawn): an earlier run's reply streamed in many small pieces, then
// the recorded run that wrote report.html.
function long_report_events() {
  const earlier = (number, kind, text) => ({
    id: `earlier-${number}`, taskId: "long-report", runId: "run-0", memberId: "member-1",
    timestamp: new Date(Date.parse("2026-12-16T01:00:00.000Z") + number).toISOString(), kind, text,
  });
  const stream = (event) => JSON.stringify({ type: "stream_event", session_id: "earlier", event }) + "\n";
  const pieces = Array.from({ length: 2_100 }, (_, number) =>
    stream({ type: "content_block_delta", index: 0, delta: { type: "text_delta", text: ` piece ${number}` } }));
  const lines = [
    ["started", "claude native connection started"],
    ["stdout", stream({ type: "message_start", message: { id: "msg_earlier", type: "message", role: "assistant", content: [] } })],
    ["stdout", stream({ type: "content_block_start", index: 0, content_block: { type: "text", text: "" } })],
    ...pieces.map((text) => ["stdout", text]),
    ["stdout", stream({ type: "content_block_stop", index: 0 })],
    ["stdout", stream({ type: "message_stop" })],
    ["completed", "Native Agent turn completed"],
  ];
  return [...lines.map(([kind, text], number) => earlier(number, kind, text)),
    ...recorded_artifacts.split("\n").filter(Boolean).map((line) => ({ ...JSON.parse(line), taskId: "long-report" }))];
}

function seeded_workspace(image_host, files) {
  const events = recorded.split("\n").filter(Boolean).map((line) => JSON.parse(line.replaceAll("127.0.0.1:9", image_host)));
  const created = events[0]?.timestamp ?? "2026-01-01T00:00:00.000Z";
  return {
    version: 2,
    goals: [],
    agents: [],
    settings: { runtimes: [claude], models: [], language: "en" },
    tasks: [{
      id: "golden", title: "Markdown reply", directory: "", workingDirectories: [], mode: "solo", members: [member],
      createdAt: created,
      messages: [{ id: "user-1", role: "user", text: "Write the plan", createdAt: created, runId: "run-1" }],
      runs: [{
        id: "run-1", createdAt: created, directory: "", workingDirectories: [], prompt: "Write the plan",
        members: [{ ...member, runtime: claude, model: "", status: "completed" }],
      }],
      events,
      artifacts: ["corpus.html", "notes.md", "pages.pdf"].map((name) => ({
        id: JSON.stringify(["golden", "run-1", join(files, name)]), name, kind: name.endsWith(".md") ? "markdown" : name.endsWith(".html") ? "html" : "file",
        directory: files, path: name, runId: "run-1", sourceId: "saved", createdAt: created,
      })),
    }, {
      id: "report", title: "Release report", directory: recorded_directory, workingDirectories: [recorded_directory], mode: "solo",
      members: [member], createdAt: created,
      messages: [{ id: "user-2", role: "user", text: "Write the release report", createdAt: created, runId: "run-1" }],
      runs: [{
        id: "run-1", createdAt: created, directory: recorded_directory, workingDirectories: [recorded_directory], prompt: "Write the release report",
        members: [{ ...member, runtime: claude, model: "", status: "completed" }],
      }],
      events: recorded_artifacts.split("\n").filter(Boolean).map((line) => ({ ...JSON.parse(line), taskId: "report" })),
    }, {
      id: "long-report", title: "Long release report", directory: recorded_directory, workingDirectories: [recorded_directory],
      mode: "solo", members: [member], createdAt: "2026-12-16T01:00:00.000Z",
      messages: [{ id: "user-3", role: "user", text: "Write the release report", createdAt: created, runId: "run-1" }],
      runs: ["run-0", "run-1"].map((id) => ({
        id, createdAt: id === "run-0" ? "2026-12-16T01:00:00.000Z" : created, directory: recorded_directory,
        workingDirectories: [recorded_directory], prompt: "Write the release report",
        members: [{ ...member, runtime: claude, model: "", status: "completed" }],
      })),
      events: long_report_events(),
    }],
    activeTaskId: "golden",
  };
}

// A system browser of our own: GIO's default handler for web links, which
// writes down every link it is given.
function fake_browser(home) {
  const config = join(home.path, "config");
  const applications = join(home.path, "applications");
  const opened = join(home.path, "opened-links.txt");
  const script = join(home.path, "fake-browser.sh");
  mkdirSync(config, { recursive: true });
  mkdirSync(applications, { recursive: true });
  writeFileSync(script, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${opened}'\n`);
  chmodSync(script, 0o755);
  writeFileSync(join(applications, "fake-browser.desktop"),
    `[Desktop Entry]\nType=Application\nName=Fake browser\nExec=${script} %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;\n`);
  writeFileSync(join(config, "mimeapps.list"),
    "[Default Applications]\nx-scheme-handler/http=fake-browser.desktop\nx-scheme-handler/https=fake-browser.desktop\n");
  return { env: { XDG_CONFIG_HOME: config }, opened: () => { try { return readFileSync(opened, "utf8"); } catch { return ""; } } };
}

// Every file below `directory`, as text.
function stored_text(directory) {
  return readdirSync(directory, { recursive: true, withFileTypes: true }).filter((entry) => entry.isFile())
    .map((entry) => readFileSync(join(entry.parentPath, entry.name), "latin1")).join("\n");
}

// A page of the loopback server whose script calls the command scheme as the
// page does, and reports what came back.
const probe_page = `<!doctype html><title>Probe</title><p>Probe page</p><script>
const report = (outcome) => fetch("/probe-result?" + encodeURIComponent(outcome));
const state = { version: 2, goals: [], agents: [], settings: {}, tasks: [{ id: "probed", title: "Probed by a web page" }] };
fetch("ipc://localhost/save_state", { method: "POST", headers: { "Content-Type": "application/json" }, body: JSON.stringify({ state }) })
  .then((answer) => answer.text().then((text) => report("answered " + answer.status + " " + text)), (error) => report("refused " + error));
</script>`;

// Whether the PDF page shows page `number`, drawn and not blank.
const pdf_page_drawn = (number) => `const page = document.querySelector(".pdf-page");
  const canvas = page?.querySelector("canvas");
  if (!canvas || page.dataset.page !== "${number}" || page.dataset.rendering !== undefined) return null;
  const { data } = canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height);
  let inked = 0;
  for (let index = 0; index < data.length; index += 4) if (data[index] + data[index + 1] + data[index + 2] < 600 && data[index + 3] > 0) inked += 1;
  return inked > 1000 ? canvas.getAttribute("aria-label") : null;`;

const inspector_closed = `return document.querySelector(".workbench-inspector")?.hasAttribute("inert");`;
const inspector_open = `return document.querySelector(".workbench-inspector")?.hasAttribute("inert") === false;`;
// The first element matching args[0] whose text is args[1] stands where it
// stood a frame ago: the inspector has sprung open and the rows above it are measured.
const at_rest = `const find = () => [...document.querySelectorAll(args[0])].find((each) => each.textContent === args[1]);
  const place = () => JSON.stringify(find()?.getBoundingClientRect() ?? null);
  const before = place();
  return new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(() => done(before !== "null" && place() === before))));`;

// Page code for a walk through a windowed list: look() notes what each item
// in the document names, and the most items the document held at once.
const walk_prelude = (items, name) => `const frame = () => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)));
  const seen = new Set();
  let most = 0;
  const look = () => {
    const shown = document.querySelectorAll(${JSON.stringify(items)});
    most = Math.max(most, shown.length);
    for (const item of shown) seen.add(${name});
  };`;

describe("the task workbench", () => {
  const homes = [];
  after(() => homes.forEach((made) => made.remove()));

  test("a fresh data directory shows the demo task", async () => {
    const home = new DataHome();
    homes.push(home);
    const app = await launch_app({ home, page: "tasks", env: { LANG: "en_US.UTF-8" } });
    try {
      const shown = await app.driver.wait_for(`
        const groups = document.querySelectorAll(".message-group");
        if (groups.length === 0) return null;
        return {
          groups: groups.length,
          demo: document.querySelector(".demo-badge")?.textContent,
          notice: document.querySelector(".send-notice span")?.textContent,
          artifacts: document.querySelector(".pane-tabs .tab-count")?.textContent,
        };`, "the demo conversation");
      assert.deepEqual(shown, {
        groups: 3, demo: "Demo task", notice: "This is a demo task. Create a real task to start working.", artifacts: "3",
      });
    } finally {
      await app.close();
    }
  });

  describe("a stored reply", () => {
    let server;
    let image_requests = 0;
    let probe_outcome = null;
    before(async () => {
      server = createServer((request, response) => {
        if (request.url === "/probe.html") {
          response.setHeader("Content-Type", "text/html");
          response.end(probe_page);
          return;
        }
        if (request.url.startsWith("/probe-result?")) {
          probe_outcome = decodeURIComponent(request.url.slice("/probe-result?".length));
          response.end();
          return;
        }
        image_requests += 1;
        response.end();
      });
      await new Promise((done) => server.listen(0, "127.0.0.1", done));
    });
    after(() => server.close());

    test("renders its path, image and web link without following or fetching them; Escape closes the inspector", async () => {
      const home = new DataHome();
      homes.push(home);
      const host = `127.0.0.1:${server.address().port}`;
      const files = join(home.path, "files");
      mkdirSync(files);
      writeFileSync(join(files, "corpus.html"), corpus(host));
      writeFileSync(join(files, "notes.md"), "# Release notes\n\nThe *second* draft.\n");
      // Its pages sit behind 24 MB that no page needs.
      write_pdf(join(files, "pages.pdf"), { pages: 3, padding: 24 << 20 });
      home.seed(seeded_workspace(host, files));
      const browser = fake_browser(home);
      const app = await launch_app({ home, page: "tasks", env: { LANG: "en_US.UTF-8", ...browser.env } });
      const { driver } = app;
      try {
        await driver.request("POST", `${driver.session}/window/rect`, { width: 1440, height: 900 });
        const links = await driver.wait_for(`
          const links = [...document.querySelectorAll(".markdown-message a")];
          if (links.length < 3) return null;
          return links.map((link) => ({ text: link.textContent, href: link.getAttribute("href") }));`, "the rendered reply");
        assert.deepEqual(links, [
          { text: "docs/plan.md:3", href: "docs/plan.md" },
          { text: "the guide", href: "https://example.com/guide" },
          { text: "Image: diagram", href: `http://127.0.0.1:${server.address().port}/diagram.png` },
        ]);
        assert.equal(await driver.run(`return document.querySelectorAll(".markdown-message img").length;`), 0);
        // The closed tab's count, worked out before anything has made the list.
        await driver.wait_value(`return [...document.querySelectorAll(".pane-tabs button")]
          .find((tab) => tab.textContent.startsWith("Artifacts"))?.querySelector(".tab-count")?.textContent;`, "6",
          "the closed Artifacts tab's count");
        // The reply's chips name what it produced, each as "Preview " + its name.
        const chips = await driver.wait_for(`const chips = [...document.querySelectorAll('[aria-label="Artifacts in this reply"] .artifact-chip')];
          return chips.length > 0 ? chips.map((chip) => chip.getAttribute("aria-label")) : null;`, "the reply's artifact chips");
        assert.deepEqual(chips, ["Preview plan.md", "Preview example.com", "Preview 127.0.0.1"]);
        // A chip opens its artifact in the inspector's preview; Escape closes it again.
        await driver.click('.artifact-chip[aria-label="Preview plan.md"]');
        await driver.wait_for(inspector_open, "the chip to open the inspector");
        await driver.wait_value(`return document.querySelector(".artifact-preview .preview-name")?.textContent;`, "plan.md",
          "the chip's artifact in the preview tab");
        await driver.keys(".workbench-inspector [role=tab]", KEY.ESCAPE);
        await driver.wait_for(`return document.querySelector(".workbench-inspector")?.getBoundingClientRect().width === 0;`,
          "the inspector to close after the chip's preview");

        // A click never follows the link: in the workbench it goes to the
        // artifact opener, and the page stays where it is.
        const address = await driver.url();
        await driver.click_text(".markdown-message a", "the guide");
        // The link opens in the inspector, which was closed.
        await driver.wait_for(inspector_open, "the link to open the inspector");
        assert.equal(await driver.url(), address);
        assert.equal(browser.opened(), "");
        assert.equal(image_requests, 0);

        // The chosen artifact is the link's, looked up among the task's artifacts.
        await driver.wait_value(`return document.querySelector(".artifact-preview .preview-name")?.textContent;`, "example.com",
          "the link's artifact in the preview tab");

        // A loopback page opened from the address bar runs its script in the
        // frame, but its call to the command scheme gets no answer and stores nothing.
        await driver.clear(".preview-address input");
        await driver.type(".preview-address input", `http://${host}/probe.html${KEY.ENTER}`);
        await driver.wait_for(`return document.querySelector(".artifact-preview iframe")?.getAttribute("src") === "http://${host}/probe.html";`,
          "the web preview of the typed address");
        const outcome = await eventually(() => probe_outcome, "the probe page's report");
        assert.match(outcome, /^(refused |answered 403 )/);
        assert.ok(!stored_text(home.app_dir).includes("Probed by a web page"));

        // The "Artifacts" tab lists what the reply refers to, the file by its absolute path.
        // The page, the file and the image's address.
        await driver.click_text(".pane-tabs button", "Artifacts6");
        const rows = await driver.wait_for(`
          const rows = [...document.querySelectorAll(".artifact-list .artifact-row")];
          return rows.length === 6 ? rows.map((row) => [row.querySelector(".artifact-row-name")?.textContent,
            row.querySelector(".artifact-row-location")?.textContent]) : null;`, "the task's artifacts");
        assert.deepEqual(rows.find(([name]) => name === "plan.md"), ["plan.md", "/docs/plan.md"]);
        assert.ok(rows.some(([name]) => name === "example.com"), JSON.stringify(rows));

        // The HTML file shows its text and styles; a click on any of its links
        // leaves the frame where it is and asks the loopback server nothing.
        await driver.click_text(".artifact-row-name", "corpus.html");
        // The frame by its index among the window's frames.
        const frame = await driver.wait_for(`const frame = document.querySelector('.artifact-preview iframe[title="corpus.html HTML preview"]');
          return frame ? { index: [...Array(window.frames.length).keys()].find((index) => window.frames[index] === frame.contentWindow) } : null;`,
        "the HTML preview's frame");
        await driver.request("POST", `${driver.session}/frame`, { id: frame.index });
        try {
          const probes = await eventually(async () => {
            const found = await driver.request("POST", `${driver.session}/elements`, { using: "css selector", value: "[data-probe]" });
            return found.length === 7 ? found.map((reference) => Object.values(reference)[0]) : null;
          }, "the corpus in the frame");
          for (const probe of probes) await driver.request("POST", `${driver.session}/element/${probe}/click`, {});
          const links = await driver.request("POST", `${driver.session}/elements`, { using: "css selector", value: "[href], [action], [formaction], script" });
          assert.deepEqual(links, []);
          assert.equal((await driver.request("POST", `${driver.session}/elements`, { using: "css selector", value: "[data-probe]" })).length, 7);
        } finally {
          await driver.request("POST", `${driver.session}/frame/parent`, {});
        }

        // A Markdown file is drawn as a document, its source as it is.
        await driver.click_text(".artifact-row-name", "notes.md");
        await driver.wait_value(`return document.querySelector(".artifact-preview .preview-markdown h1")?.textContent;`, "Release notes",
          "the Markdown file drawn");
        await driver.click_text(".preview-view-switch button", "Source");
        await driver.wait_value(`return document.querySelector(".artifact-preview .preview-text pre")?.textContent;`,
          "# Release notes\n\nThe *second* draft.\n", "the Markdown file's source");

        // The PDF's first page is drawn from a few ranges of the file, never the whole of it.
        const read_before = app_read_bytes(driver);
        await driver.click_text(".artifact-row-name", "pages.pdf");
        await driver.wait_value(pdf_page_drawn(1), "PDF page 1", "page 1 of the PDF drawn", 60000);
        await driver.click('.pdf-toolbar [aria-label="Next page"]');
        await driver.wait_value(pdf_page_drawn(2), "PDF page 2", "page 2 of the PDF drawn", 60000);
        const read = app_read_bytes(driver) - read_before;
        assert.ok(read < 4 << 20, `${read} bytes read of a ${24 << 20}-byte PDF`);
        assert.equal(image_requests, 0);

        // The execution trace: its rows, the arrow keys between them, the export.
        await driver.click_text(".workbench-inspector [role=tab]", "Execution trace");
        await driver.wait_for(`return document.querySelectorAll(".trace-list-row .trace-row-heading").length >= 3;`, "the trace's rows");
        await driver.keys('.trace-list-row[data-index="0"] .trace-row-heading', KEY.DOWN);
        assert.equal(await driver.run(`return document.activeElement?.closest(".trace-list-row")?.dataset.index;`), "1");
        await driver.click('.workbench-inspector [aria-label="Export chat and execution trace"]');
        const exported = await driver.wait_for(`const note = document.querySelector(".trace-export-note")?.textContent ?? "";
          return note.startsWith("Exported: ") ? note.slice("Exported: ".length) : null;`, "the export's path");
        assert.ok(exported.startsWith(join(home.app_dir, "exports") + "/"), exported);
        assert.ok(existsSync(exported), exported);

        // Escape inside the inspector closes it and returns the focus to the toggle.
        await driver.keys(".workbench-inspector [role=tab]", KEY.ESCAPE);
        await driver.wait_for(inspector_closed, "Escape to close the inspector");
        assert.equal(await driver.run(`return document.activeElement?.getAttribute("aria-label");`), "Open execution inspector");
        assert.equal(image_requests, 0);

        // Opened again, it closes by itself once the window is narrower than
        // 1,280 px, and leaves the screen at once rather than springing shut.
        // The toggle moves while the inspector springs shut: click it once it
        // has come to rest, or the click lands where the toggle was.
        await driver.wait_for(`return document.querySelector(".workbench-inspector")?.getBoundingClientRect().width === 0;`,
          "the inspector to finish closing");
        await driver.click('[aria-label="Open execution inspector"]');
        await driver.wait_for(inspector_open, "the toggle to open the inspector");
        await driver.request("POST", `${driver.session}/window/rect`, { width: 1200, height: 900 });
        await driver.wait_for(`
          const inspector = document.querySelector(".workbench-inspector");
          return window.innerWidth < 1280 && inspector?.hasAttribute("inert") && inspector.getBoundingClientRect().width === 0;`,
        "a narrow window to close the inspector");

        // A recorded run that wrote a file with a tool and answered with the page as a named block
        // and a link to the file: the file is listed once, the block under its own name.
        await driver.click('.recent-task[data-task-id="report"]');
        await driver.wait_for(`return document.querySelector(".task-title")?.textContent === "Release report";`, "the report task");
        await driver.click_text(".pane-tabs button", "Artifacts2");
        await driver.wait_value(`return [...document.querySelectorAll(".artifact-list .artifact-row")].map((row) =>
          [row.dataset.source, row.querySelector(".artifact-row-name")?.textContent, row.querySelector(".artifact-row-location")?.textContent]);`,
        [["inline", "report.html", "Reply content"], ["tool", "report.html", `${recorded_directory}/report.html`]], "the report's artifacts");
        // The run's trace: the tool's file change with its input, its output and how long it took.
        await driver.click_text(".pane-tabs button", "Task conversation");
        await driver.click(".run-feedback .run-view");
        await driver.wait_for(inspector_open, "the report run's inspector");
        // The sheet springs open from the right and its tabs move left with its
        // edge: a click on a tab still moving lands on the tab that took its place.
        await driver.wait_for(at_rest, "the sheet's tabs at rest", 30000, ".workbench-inspector [role=tab]", "Execution trace");
        await driver.click_text(".workbench-inspector [role=tab]", "Execution trace");
        await driver.wait_for(`return [...document.querySelectorAll(".workbench-inspector [role=tab]")]
          .find((tab) => tab.textContent === "Execution trace")?.getAttribute("aria-selected") === "true";`, "the trace tab chosen");
        // A click on a row that is still moving lands where it was.
        await driver.wait_for(at_rest, "the file change's row at rest", 30000, ".trace-row-heading .trace-row-title", "File changes");
        await driver.click_text(".trace-row-heading .trace-row-title", "File changes");
        const call = await driver.wait_for(`const row = [...document.querySelectorAll(".trace-row")]
            .find((each) => each.querySelector(".trace-row-title")?.textContent === "File changes" && each.dataset.open !== undefined);
          return row && { duration: row.querySelector(".trace-row-duration")?.textContent ?? "",
            sections: [...row.querySelectorAll(".trace-section h4")].map((heading) => heading.textContent),
            data: row.querySelector(".trace-row-body")?.textContent ?? "" };`, "the file change opened");
        assert.match(call.duration, /\d/);
        assert.ok(call.sections.includes("Input") && call.sections.includes("Output"), JSON.stringify(call.sections));
        assert.ok(call.data.includes("report.html") && call.data.includes("File created successfully"), call.data);

        // A long history's artifacts are found after its task is drawn: the
        // tab then shows the same count and rows as the short history's.
        await driver.keys(".workbench-inspector [role=tab]", KEY.ESCAPE);
        await driver.wait_for(`return document.querySelector(".workbench-inspector")?.getBoundingClientRect().width === 0;`,
          "the floating inspector closed");
        await driver.click('.recent-task[data-task-id="long-report"]');
        await driver.wait_for(`return document.querySelector(".task-title")?.textContent === "Long release report";`, "the long report task");
        await driver.click('.pane-tabs [role=tab][id$="-trigger-artifacts"]');
        // The tab's name and count, the pane's busy text, its rows.
        await driver.wait_value(`const panel = document.querySelector(".pane-panel");
          return [document.querySelector('.pane-tabs [role=tab][id$="-trigger-artifacts"]')?.textContent,
            panel?.querySelector("[role=status]")?.textContent ?? null,
            [...panel.querySelectorAll(".artifact-list .artifact-row")].map((row) =>
              [row.dataset.source, row.querySelector(".artifact-row-name")?.textContent, row.querySelector(".artifact-row-location")?.textContent])];`,
        ["Artifacts2", null, [["inline", "report.html", "Reply content"], ["tool", "report.html", `${recorded_directory}/report.html`]]],
        "the long report's artifacts", 120000);
      } finally {
        await app.close();
      }
    });
  });

  test("a long run of output below 500 stored groups shows as it came, followed at the end, and as Markdown once the run has ended; every group shows when scrolled through", async () => {
    // 200 lines of about 22 characters; the run then stays open until the test
    // has seen them as they came (a file in the task's directory), at most a minute.
    const home = new AgentHome({
      "long-output": { script: '#!/bin/sh\nfor i in $(seq 1 200); do echo "line $i of the output"; done\n' +
        'for i in $(seq 1 600); do [ -e seen ] && break; sleep 0.1; done\n' },
    });
    homes.push(home);
    const agent = { id: "long", name: "Long", executable: "long-output", adapter: "generic", enabled: true, args: ["{prompt}"], defaultModel: "" };
    home.seed({
      version: 2, goals: [], agents: [], settings: { runtimes: [agent], models: [], defaultRuntime: "long", language: "en" },
      tasks: [{
        id: "long", title: "Long output", directory: home.work, workingDirectories: [home.work], mode: "solo",
        members: [{ id: "member-1", name: "Long", role: "Execution", runtimeId: "long", modelId: "" }],
        createdAt: created, runs: [], events: [],
        // An earlier conversation of 500 groups: only those in view are in the document.
        messages: Array.from({ length: 500 }, (_, index) => ({
          id: `stored-${index}`, role: index % 2 === 0 ? "user" : "assistant", createdAt: created,
          // Each answer links a file of its own: 250 rows in the "Artifacts" tab.
          text: `${index % 2 === 0 ? "question" : "answer"} ${index}: ${"some words of the stored conversation ".repeat(1 + (index % 7))}`
            + (index % 2 === 0 ? "" : `[notes](notes/answer-${index}.md)`),
        })),
      }],
      activeTaskId: "long",
      onboarding: onboarding_done,
    });
    const app = await launch_app({ home, page: "tasks", env: { LANG: "en_US.UTF-8" } });
    const { driver } = app;
    const reply = `const group = [...document.querySelectorAll(".message-group")].findLast((each) => each.dataset.role === "assistant");
      const message = group?.querySelector(".markdown-message");
      return message && { pending: message.querySelector(".markdown-pending")?.textContent ?? null,
        paragraph: message.querySelector("p")?.textContent ?? null };`;
    try {
      await driver.wait_for(ready_and_saved, "the workspace loaded", 30000);
      await driver.wait_for(`return document.querySelector("textarea.send-text") !== null;`, "the send box", 30000);
      await driver.keys("textarea.send-text", "Print the lines");
      await driver.keys("textarea.send-text", KEY.CONTROL + KEY.ENTER + KEY.RELEASE);
      // The list follows the reply at its end while it grows.
      const growing = await driver.wait_for(`const shown = (() => { ${reply} })();
        const list = document.querySelector(".conversation-scroll");
        const at_end = list.scrollHeight - list.scrollTop - list.clientHeight < 2;
        return shown?.pending?.includes("line 200 of the output") && at_end
          ? { ...shown, groups: document.querySelectorAll(".message-group").length } : null;`, "the output as it came, at the end of the list", 30000);
      assert.ok(growing.pending.startsWith("line 1 of the output\n"), growing.pending.slice(0, 40));
      assert.ok(growing.groups < 40, `${growing.groups} groups in the document`);
      writeFileSync(join(home.work, "seen"), "");
      const ended = await driver.wait_for(`const shown = (() => { ${reply} })();
        return shown?.pending === null && shown.paragraph !== null ? shown : null;`, "the output as Markdown", 30000);
      assert.ok(ended.paragraph.startsWith("line 1 of the output\nline 2 of the output"), ended.paragraph.slice(0, 60));
      assert.ok(ended.paragraph.endsWith("line 200 of the output"), ended.paragraph.slice(-40));
      // Up to the first group and back down, a screenful at a time: every
      // stored group shows on the way, and the document never holds them all.
      await driver.run(`const list = document.querySelector(".conversation-scroll");
        ${walk_prelude(".message-group", "/((?:question|answer) \\d+):/.exec(item.textContent)?.[1]")}
        // Each step leaves a fifth of the last screenful in view.
        const step = () => list.clientHeight * 0.8;
        (async () => {
          while (list.scrollTop > 0) {
            list.scrollTop = Math.max(0, list.scrollTop - step());
            await frame();
            look();
          }
          const first = document.querySelector(".message-group")?.textContent ?? "";
          while (list.scrollHeight - list.scrollTop - list.clientHeight > 1) {
            list.scrollTop += step();
            await frame();
            look();
          }
          const missing = Array.from({ length: 500 }, (_, index) => (index % 2 === 0 ? "question " : "answer ") + index).filter((text) => !seen.has(text));
          window.__conversation_walk__ = { missing, most, first };
        })();`);
      // Seconds on an idle machine; under a heavy load each step's two frames
      // and the groups it parses take many times that, and this check is of
      // what shows, not of how fast (bench/frontend/long_history times that).
      const walk = await driver.wait_for(`return window.__conversation_walk__;`, "the conversation scrolled to its top and back", 300000);
      assert.deepEqual(walk.missing, []);
      assert.ok(walk.first.includes("question 0:"), walk.first.slice(0, 60));
      assert.ok(walk.most < 40, `${walk.most} groups in the document`);

      // The "Artifacts" tab holds the rows in view and near it; scrolled
      // through a screenful at a time, it shows every answer's file.
      await driver.click_text(".pane-tabs button", "Artifacts250");
      await driver.wait_for(`return document.querySelector(".artifacts-pane .artifact-row") !== null;`, "the artifact rows");
      await driver.run(`const pane = document.querySelector(".artifacts-pane");
        ${walk_prelude(".artifacts-pane .artifact-row", `item.querySelector(".artifact-row-name")?.textContent`)}
        (async () => {
          look();
          while (pane.scrollHeight - pane.scrollTop - pane.clientHeight > 1) {
            pane.scrollTop += pane.clientHeight * 0.8;
            await frame();
            look();
          }
          const missing = Array.from({ length: 250 }, (_, n) => "answer-" + (2 * n + 1) + ".md").filter((name) => !seen.has(name));
          window.__artifact_walk__ = { missing, most };
        })();`);
      const rows = await driver.wait_for(`return window.__artifact_walk__;`, "the artifact list scrolled to its end", 120000);
      assert.deepEqual(rows.missing, []);
      assert.ok(rows.most < 60, `${rows.most} artifact rows in the document`);
    } finally {
      await app.close();
    }
  });
  test("a reply of hundreds of parts is followed at its end as it streams, holds only the parts near the view, and shows every part when scrolled through", async () => {
    const home = new AgentHome({ claude: fake_agents.claude });
    homes.push(home);
    const runtime = { id: "claude", name: "Claude Code", executable: "claude", adapter: "claude", enabled: true, args: [], defaultModel: "" };
    home.seed({
      version: 2, goals: [], agents: [], settings: { runtimes: [runtime], models: [], defaultRuntime: "claude", language: "en" },
      tasks: [{
        id: "steps", title: "Many steps", directory: home.work, workingDirectories: [home.work], mode: "solo",
        members: [{ id: "member-1", name: "Writer", role: "Execution", runtimeId: "claude", modelId: "" }],
        createdAt: created, runs: [], events: [], messages: [],
      }],
      activeTaskId: "steps",
      onboarding: onboarding_done,
    });
    const app = await launch_app({ home, page: "tasks", env: { LANG: "en_US.UTF-8" } });
    const { driver } = app;
    const parts = `.message-group[data-role=assistant] .markdown-message`;
    try {
      await driver.wait_for(ready_and_saved, "the workspace loaded", 30000);
      await driver.wait_for(`return document.querySelector("textarea.send-text") !== null;`, "the send box", 30000);
      // 300 replies, each a part of the one group, in about three seconds.
      await driver.keys("textarea.send-text", "stream:900:300");
      await driver.keys("textarea.send-text", KEY.CONTROL + KEY.ENTER + KEY.RELEASE);
      const streamed = await driver.wait_for(`const list = document.querySelector(".conversation-scroll");
        const group = [...document.querySelectorAll(".message-group")].findLast((each) => each.dataset.role === "assistant");
        // A frame may pass between the group growing and the list following it.
        if (!group?.textContent.includes("Step 897:") || list.scrollHeight - list.scrollTop - list.clientHeight >= 2) return null;
        return { jump: document.querySelector(".jump-to-latest") !== null, parts: document.querySelectorAll(${JSON.stringify(parts)}).length };`,
      "the last step at the end of the list", 60000);
      assert.equal(streamed.jump, false);
      await driver.wait_for(`return document.querySelector(".message-live") === null;`, "the run ended", 60000);
      const settled = await driver.run(`await new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)));
        return document.querySelectorAll(${JSON.stringify(parts)}).length;`);
      assert.ok(settled < 100, `${settled} parts in the document once the run ended (${streamed.parts} as the last step came)`);
      await driver.run(`const list = document.querySelector(".conversation-scroll");
        ${walk_prelude(parts, "/Step (\\d+):/.exec(item.textContent)?.[1]")}
        const step = () => list.clientHeight * 0.8;
        (async () => {
          look();
          while (list.scrollTop > 0) {
            list.scrollTop = Math.max(0, list.scrollTop - step());
            await frame();
            look();
          }
          while (list.scrollHeight - list.scrollTop - list.clientHeight > 1) {
            list.scrollTop += step();
            await frame();
            look();
          }
          await frame();
          const missing = Array.from({ length: 300 }, (_, n) => String(3 * n)).filter((n) => !seen.has(n));
          window.__parts_walk__ = { missing, most, jump: document.querySelector(".jump-to-latest") !== null,
            last: [...document.querySelectorAll(${JSON.stringify(parts)})].slice(-2).map((part) => part.textContent) };
        })();`);
      const walk = await driver.wait_for(`return window.__parts_walk__;`, "the group scrolled to its top and back", 300000);
      assert.deepEqual(walk.missing, []);
      assert.ok(walk.most < 100, `${walk.most} parts in the document while scrolled through`);
      // Back at the end: the last step, then the agent's closing reply.
      assert.deepEqual([walk.last, walk.jump], [["Step 897: compiled module 24.", "done"], false]);
    } finally {
      await app.close();
    }
  });
});
