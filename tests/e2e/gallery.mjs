// Pictures of every state of the page worth looking at, for a reviewer to see
// them all at once: the real window on a seeded workspace, in each palette,
// each language and two window sizes. Run through scripts/screenshots (a
// display and a session bus of its own, as the window tests have):
//   node tests/e2e/gallery.mjs OUT_DIR [--palettes=light,dark,cobalt2] [--languages=en,zh] [--sizes=1536x960,1100x700]
// writes OUT_DIR/<palette>-<language>-<width>x<height>-<view>.png. One launch
// per palette and language; each view is taken at every size in turn.
import { mkdirSync, writeFileSync } from "node:fs";
import { join, resolve } from "node:path";
import { AgentHome, fake_agents, launch_app, ready_and_saved } from "./support/app.mjs";
import { goal, onboarding_done } from "./support/records.mjs";
import { cut_selects } from "./support/layout.mjs";
import { module_script } from "./support/minibrowser.mjs";
import { KEY } from "./support/webdriver.mjs";

const { CONTROL, ENTER, ESCAPE, RELEASE } = KEY;

function parse_arguments(argv) {
  const options = { palettes: ["light", "dark", "cobalt2"], languages: ["en", "zh"], sizes: ["1536x960", "1100x700"] };
  let out;
  for (const arg of argv) {
    const option = /^--(palettes|languages|sizes)=(.+)$/.exec(arg);
    if (option) options[option[1]] = option[2].split(",");
    else if (out === undefined && !arg.startsWith("--")) out = arg;
    else throw new Error(`unknown argument: ${arg}`);
  }
  if (out === undefined) throw new Error("usage: gallery.mjs OUT_DIR [--palettes=…] [--languages=…] [--sizes=WxH,…]");
  const sizes = options.sizes.map((size) => {
    const [width, height] = size.split("x").map(Number);
    if (!(width > 0 && height > 0)) throw new Error(`not a size: ${size}`);
    return { width, height };
  });
  return { out: resolve(out), palettes: options.palettes, languages: options.languages, sizes };
}

// A reply long enough to scroll, with a fenced block of code, as a
// command-line agent prints it.
const long_reply = [
  "# Release checklist",
  "",
  "I read the build scripts and the changelog. Here is what the release needs, in order, with the one script that does the tagging.",
  "The full notes are in [docs/release.md](docs/release.md); the download page is [docs/download.html](docs/download.html).",
  "",
  ...Array.from({ length: 6 }, (_, index) => `${index + 1}. Step ${index + 1}: check that the ${["version", "changelog", "licences", "icons", "packages", "signatures"][index]} match the tag before moving on.`),
  "",
  "```sh",
  "#!/bin/sh",
  "set -eu",
  "version=$(sed -n 's/^version = \"\\(.*\\)\"$/\\1/p' project.toml)",
  "git tag -s \"v$version\" -m \"Release $version\"",
  "for target in linux-x86_64 linux-aarch64; do",
  "  ./scripts/pack \"$target\" \"dist/veltrane-$version-$target.tar.gz\"",
  "done",
  "```",
  "",
  "The longest line of the build log, kept as printed: `warning: unused variable 'frame_budget_ms' in src/desktop/window.cpp:412 (declared here and never read again)`.",
  "",
  "When the tag is pushed, the packages build on their own; nothing else needs a hand.",
].join("\n");

const runtime = (id, name, adapter, args = []) => ({ id, name, executable: id, adapter, enabled: true, args, defaultModel: "" });
const solo = (id, title, runtime_id, work, created) => ({
  id, title, directory: work, workingDirectories: [work], mode: "solo", createdAt: created, messages: [], runs: [], events: [],
  members: [{ id: `${id}-member`, name: title, role: "Execution", runtimeId: runtime_id, modelId: "" }],
});

// An agent profile at its versions: each revision's summary and instructions.
function profile(id, name, role, runtime_id, created, revisions) {
  const snapshot = (instructions) => ({ name, role, instructions, description: "", runtimeId: runtime_id, modelId: "" });
  const history = revisions.map(([summary, instructions], index) => ({ version: index + 1, createdAt: created, summary, snapshot: snapshot(instructions) }));
  return {
    id, ...history.at(-1).snapshot, version: history.length, enabled: true, assignedGoalIds: [], createdAt: created, updatedAt: created, history,
  };
}

// The workspace of one launch: the first run's own demo task (made by the
// page's code) and settings, with the palette and language, the fake agents'
// runtimes and a task for each run state; without an onboarding record, so
// the window opens on the first-run setup.
function workspace(demo, work, palette, language) {
  const created = demo.tasks[0].createdAt;
  const runtimes = [
    ...demo.settings.runtimes.map((each) => each.id === "claude" ? { ...each, args: [] } : each),
    runtime("writer", "Writer", "generic", ["{prompt}"]),
    runtime("claude-root", "Claude Code", "claude"),
    runtime("holder", "Holder", "generic", ["{prompt}"]),
    runtime("breaker", "Breaker", "generic", ["{prompt}"]),
  ];
  const zh = language === "zh";
  // A goal with criteria in each state and two of the tasks linked to it, for the goals page and the dashboard.
  const release = {
    ...goal("goal-release", zh ? "发布 2.0 版本" : "Ship version 2.0"),
    intent: zh ? "在月底前发布带新同步引擎的 2.0 版本。" : "Release 2.0 with the new sync engine by the end of the month.",
    criteria: [
      { id: "criterion-notes", text: zh ? "发布说明已审阅" : "Release notes reviewed", status: "satisfied", evidence: "docs/release.md" },
      { id: "criterion-packages", text: zh ? "两个平台的安装包已签名" : "Packages signed for both platforms", status: "unverified", evidence: "" },
    ],
    workingDirectories: [work],
  };
  const crew = {
    ...solo("crew", language === "zh" ? "发布说明评审" : "Review the release notes", "claude", work, created), mode: "team", goalId: release.id,
    members: [["writer", "Writer"], ["reviewer", "Reviewer"]]
      .map(([id, role]) => ({ id, name: "Claude Code", role, runtimeId: "claude", modelId: "" })),
  };
  // The checklist's member came from the planner's first version, which has a newer one since.
  const planner = profile("planner", zh ? "发布规划" : "Release planner", zh ? "规划" : "Planning", "writer", created,
    [[zh ? "创建档案" : "Created profile", ""], [zh ? "更新职责指令" : "Updated instructions", zh ? "先列出风险。" : "List the risks first."]]);
  const reviewer = { ...profile("reviewer", zh ? "审阅者" : "Reviewer", zh ? "审查" : "Review", "claude", created,
    [[zh ? "创建档案" : "Created profile", ""]]), enabled: false };
  // A plan that ran when the workspace was stored, with two steps stopped:
  // reopening stops it and says so, and it cannot start until they are retried.
  const plan_step = (id, title, status, dependsOn = []) => ({
    id, title, instructions: "", kind: "agent", memberIds: ["planned-member"], dependsOn, expectedOutput: "", failurePolicy: "halt", status,
  });
  const planned = {
    ...solo("planned", zh ? "发布前检查" : "Pre-release checks", "writer", work, created), orchestration: "running",
    plan: [
      plan_step("build", zh ? "构建安装包" : "Build the packages", "failed"),
      plan_step("sign", zh ? "签名" : "Sign them", "failed"),
      plan_step("publish", zh ? "发布" : "Publish", "pending", ["build", "sign"]),
    ],
  };
  // Two steps at once: the first one's agent works on after the second's run,
  // the latest, has ended; the toolbar still offers to stop it.
  const parallel = {
    ...solo("parallel", zh ? "并行检查" : "Parallel checks", "holder", work, created), mode: "team",
    members: [
      { id: "parallel-slow", name: "Holder", role: zh ? "慢速检查" : "Slow check", runtimeId: "holder", modelId: "" },
      { id: "parallel-quick", name: "Writer", role: zh ? "快速检查" : "Quick check", runtimeId: "writer", modelId: "" },
    ],
    plan: [
      { ...plan_step("slow", zh ? "完整测试" : "Full test run", "pending"), memberIds: ["parallel-slow"] },
      { ...plan_step("quick", zh ? "检查清单" : "Checklist", "pending"), memberIds: ["parallel-quick"] },
    ],
  };
  const long = { ...solo("long", zh ? "准备发布清单" : "Prepare the release checklist", "writer", work, created), goalId: release.id };
  long.members[0] = { ...long.members[0], agentProfileId: planner.id, agentProfileVersion: 1 };
  return {
    ...demo,
    goals: [release],
    agents: [planner, reviewer],
    settings: { ...demo.settings, runtimes, theme: palette, language, maxParallel: 6 },
    tasks: [
      ...demo.tasks,
      long,
      solo("refused", language === "zh" ? "启动被拒绝" : "Refused start", "claude-root", work, created),
      solo("broken", zh ? "构建安装包" : "Build the packages", "breaker", work, created),
      crew,
      planned,
      parallel,
    ],
    onboarding: undefined,
  };
}

// The demo workspace a first run starts with, built by the page's own code
// (bundled once: the bundler takes seconds to start).
let builders;
async function demo_workspace(language) {
  builders ??= new Function(`${await module_script("frontend/src/tasks/builders.ts")}\nreturn page_module;`)();
  return builders.build_demo_snapshot(language);
}

// What a reviewer would flag in the window as it is, found in the page:
// controls under 24 px high, text drawn over other text where both show
// (text under a dialog or scrolled away is covered, so not counted), and a
// conversation squeezed under its least height (or under its whole list, when shorter).
const inspect_page = `const shown = (element) => {
    const style = getComputedStyle(element);
    return element.getClientRects().length > 0 && style.visibility !== "hidden" && Number(style.opacity) > 0;
  };
  const name = (element) => (element.getAttribute("aria-label") || element.textContent || element.className || element.tagName).trim().slice(0, 40);
  const controls = "button, input:not([type=checkbox]):not([type=radio]):not([type=hidden]), select, textarea, [role=tab], [role=menuitem], [role=option], [role=combobox]";
  const small = [...document.querySelectorAll(controls)]
    .filter((element) => shown(element) && !element.closest("[inert], [aria-hidden=true]"))
    .map((element) => [element, element.getBoundingClientRect()])
    .filter(([, box]) => box.height < 23.5 && box.width > 0)
    .map(([element, box]) => name(element) + " (" + Math.round(box.height) + " px)");
  const lines = [];
  const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
  for (let node = walker.nextNode(); node; node = walker.nextNode()) {
    if (!node.textContent.trim() || !node.parentElement || !shown(node.parentElement)) continue;
    // The hidden native select behind a custom one, what assistive technology alone reads, and a
    // tooltip, which stands over the page on purpose (the pointer rests where the script clicked).
    if (node.parentElement.closest("option, select, [aria-hidden=true], [inert], [role=tooltip], .ui-tooltip")) continue;
    const range = document.createRange();
    range.selectNodeContents(node);
    // A line cut off by an ancestor (an ellipsis, a scrolled list) counts as far as it shows.
    const clips = [];
    for (let element = node.parentElement; element && element !== document.body; element = element.parentElement) {
      if (getComputedStyle(element).overflow !== "visible") clips.push(element.getBoundingClientRect());
    }
    for (const line of range.getClientRects()) {
      // An empty cut stays empty (a DOMRect would turn a negative height around).
      const box = clips.reduce((cut, clip) => new DOMRect(Math.max(cut.left, clip.left), Math.max(cut.top, clip.top),
        Math.max(0, Math.min(cut.right, clip.right) - Math.max(cut.left, clip.left)),
        Math.max(0, Math.min(cut.bottom, clip.bottom) - Math.max(cut.top, clip.top))), line);
      if (box.width < 2 || box.height < 2) continue;
      const top = document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2);
      if (top && (top === node.parentElement || node.parentElement.contains(top) || top.contains(node.parentElement))) lines.push([node, box]);
    }
  }
  const overlaps = [];
  for (let i = 0; i < lines.length && overlaps.length < 10; i += 1) {
    for (let j = i + 1; j < lines.length; j += 1) {
      const [a, first] = lines[i];
      const [b, second] = lines[j];
      if (a === b) continue;
      const width = Math.min(first.right, second.right) - Math.max(first.left, second.left);
      const height = Math.min(first.bottom, second.bottom) - Math.max(first.top, second.top);
      if (width > 2 && height > 4) overlaps.push(JSON.stringify(a.textContent.trim().slice(0, 30)) + " over " + JSON.stringify(b.textContent.trim().slice(0, 30)));
    }
  }
  // A single-line control or list row whose text breaks onto a second line:
  // any text of a control, and a row's label (a short text; a row's longer
  // sentences may run onto more lines).
  const single_line = "button, [role=tab], [role=menuitem], [role=option], [role=combobox], select, kbd, .ui-badge, li, tr";
  const control = "button, [role=tab], [role=menuitem], [role=option], [role=combobox], select, kbd, .ui-badge";
  const prose = ".markdown-message, .user-message-body, p, pre, textarea, [data-wraps]";
  const wrapped = [];
  // Text cut by the edge of a box that hides what overflows it; an ellipsis
  // or a clamp of lines cuts on purpose, and a scrolled box is scrolled.
  const cut = [];
  const hidden = (value) => value === "hidden" || value === "clip";
  const text_walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
  for (let node = text_walker.nextNode(); node; node = text_walker.nextNode()) {
    const parent = node.parentElement;
    if (!node.textContent.trim() || !parent || !shown(parent)) continue;
    if (parent.closest("option, select, [aria-hidden=true], [inert], .ui-visually-hidden, .visually-hidden")) continue;
    const range = document.createRange();
    range.selectNodeContents(node);
    const rects = [...range.getClientRects()].filter((rect) => rect.width > 1 && rect.height > 1);
    if (rects.length === 0) continue;
    // A list in a reply or a paragraph wraps as text does; a button inside one does not.
    const row = parent.closest(single_line);
    const text_block = parent.closest(prose);
    const label = node.textContent.trim().length <= 40 && !node.textContent.trim().includes("\\n");
    if (row && (row.matches(control) || label) && !(text_block && (row.contains(text_block) || !row.matches(control)))) {
      const tops = rects.map((rect) => rect.top).sort((a, b) => a - b);
      if (tops.at(-1) - tops[0] > rects[0].height / 2 && wrapped.length < 10) wrapped.push(JSON.stringify(node.textContent.trim().slice(0, 30)));
    }
    let cut_here = false;
    for (const line of rects) {
      let box = { left: line.left, right: line.right, top: line.top, bottom: line.bottom };
      let ellipsis = false;
      let clamp = false;
      for (let element = parent; element && element !== document.body && !cut_here; element = element.parentElement) {
        const style = getComputedStyle(element);
        ellipsis ||= style.textOverflow === "ellipsis";
        clamp ||= style.webkitLineClamp !== "none" && style.webkitLineClamp !== "" && style.webkitLineClamp !== undefined;
        const edge = element.getBoundingClientRect();
        if (style.overflowX !== "visible") {
          if (hidden(style.overflowX) && !ellipsis && (box.left < edge.left - 1.5 || box.right > edge.right + 1.5)) cut_here = true;
          box = { ...box, left: Math.max(box.left, edge.left), right: Math.min(box.right, edge.right) };
        }
        if (style.overflowY !== "visible") {
          const slack = (box.bottom - box.top) / 4;
          if (hidden(style.overflowY) && !clamp && box.bottom > box.top && (box.top < edge.top - slack || box.bottom > edge.bottom + slack)) cut_here = true;
          box = { ...box, top: Math.max(box.top, edge.top), bottom: Math.min(box.bottom, edge.bottom) };
        }
        if (box.right - box.left < 2 || box.bottom - box.top < 2) break;
      }
      if (cut_here) break;
    }
    if (cut_here && cut.length < 10) cut.push(JSON.stringify(node.textContent.trim().slice(0, 30)));
  }
  // The conversation keeps 200 px (or all of a shorter list) however many approvals wait below it; in a
  // short window 28% of its panel, and a member's session 20%, below the member editor.
  const conversation = document.querySelector(".conversation-area");
  const list = conversation?.querySelector(".conversation");
  const share = conversation?.matches(".member-filter ~ *") ? 0.2 : 0.28;
  const least = Math.min(200, share * (conversation?.parentElement.clientHeight ?? 0), list ? list.getBoundingClientRect().height + 24 : 200);
  const squeezed = conversation && shown(conversation) && conversation.getBoundingClientRect().height < least - 0.5
    ? [Math.round(conversation.getBoundingClientRect().height) + " px"] : [];
  ${cut_selects}
  for (const select of cut_selects(document)) if (cut.length < 10) cut.push(JSON.stringify(select.slice(0, 60)));
  return { small, overlaps, squeezed, wrapped, cut };`;

class Gallery {
  constructor(driver, out, prefix, sizes) {
    Object.assign(this, { driver, out, prefix, sizes });
    this.taken = [];
    this.findings = [];
  }

  // The window at `size`, once the page has laid itself out for it.
  async resize(size) {
    await this.driver.request("POST", `${this.driver.session}/window/rect`, size);
    await this.driver.wait_for(`const width = window.innerWidth;
      return Math.abs(width - args[0]) <= 64 && new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(() => done(true))));`,
    `the window at ${size.width}x${size.height}`, 15000, size.width);
  }

  // `view` at every size, after `prepare` (which may open what a resize
  // closed); the window ends at the first size again.
  async shoot(view, prepare = async () => undefined) {
    for (const size of this.sizes) {
      await this.resize(size);
      await prepare();
      // The inspector's spring and the dialogs' entrance settle within this.
      await new Promise((done) => setTimeout(done, 500));
      const png = await this.driver.picture();
      const picture = `${this.prefix}-${size.width}x${size.height}-${view}.png`;
      writeFileSync(join(this.out, picture), Buffer.from(png, "base64"));
      this.taken.push(picture);
      const { small, overlaps, squeezed, wrapped, cut } = await this.driver.run(inspect_page);
      if (small.length > 0) this.findings.push(`${picture}: under 24 px high: ${small.join("; ")}`);
      if (overlaps.length > 0) this.findings.push(`${picture}: text over text: ${overlaps.join("; ")}`);
      if (squeezed.length > 0) this.findings.push(`${picture}: the conversation is ${squeezed[0]} high`);
      if (wrapped.length > 0) this.findings.push(`${picture}: a single line wraps: ${wrapped.join("; ")}`);
      if (cut.length > 0) this.findings.push(`${picture}: text cut by its box: ${cut.join("; ")}`);
    }
    await this.resize(this.sizes[0]);
  }
}

async function open_task(driver, id) {
  await driver.click(`.recent-task[data-task-id="${id}"]`);
  await driver.wait_for(`return document.querySelector(".recent-task[aria-current=true]")?.dataset.taskId === args[0]
    && document.querySelector("textarea.send-text, .task-title") !== null;`, `the task ${id}`, 30000, id);
}

// The inspector's spring at rest and the conversation beside it laid out
// again for its width: the same widths and the same place of its last group
// a few frames apart.
async function inspector_at_rest(driver) {
  await driver.wait_for(`const measure = () => [".workbench-inspector", ".conversation-row:last-child"]
      .map((css) => JSON.stringify(document.querySelector(css)?.getBoundingClientRect())).join();
    const before = measure();
    return new Promise((done) => setTimeout(() => done(measure() === before), 250));`, "the inspector at rest", 30000);
}

async function send(driver, text) {
  await driver.keys("textarea.send-text", text);
  await driver.keys("textarea.send-text", CONTROL + ENTER + RELEASE);
  await driver.wait_for(`return document.querySelector("textarea.send-text").value === "";`, `"${text}" sent`, 30000);
}

// A dialog opened by `open`, taken, then closed with Escape.
// Puts the keyboard's focus on an element as Tab reaches it, its focus ring
// drawn: the focus goes there, back one stop and forth again by the keys.
async function keyboard_focus(driver, selector) {
  await driver.keys(selector, KEY.SHIFT + RELEASE);
  await driver.press(KEY.SHIFT, KEY.TAB);
  await driver.press(KEY.TAB);
  await driver.wait_for(`return document.activeElement?.matches(args[0]) === true && document.activeElement.matches(":focus-visible");`,
    `the keyboard's focus on ${selector}`, 10000, selector);
}

async function shoot_dialog(gallery, view, open, selector = "[role=dialog]") {
  const { driver } = gallery;
  await open();
  await driver.wait_for(`return document.querySelector(args[0]) !== null;`, `the ${view}`, 30000, selector);
  await gallery.shoot(view);
  await driver.press(ESCAPE);
  await driver.wait_for(`return document.querySelector(args[0]) === null;`, `the ${view} closed`, 30000, selector);
}

async function shoot_launch({ out, palette, language, sizes }) {
  const home = new AgentHome({
    claude: fake_agents.claude,
    writer: { script: `#!/bin/sh\ncat <<'REPLY'\n${long_reply}\nREPLY\n` },
    "claude-root": { script: "#!/bin/sh\necho '--dangerously-skip-permissions cannot be used with root/sudo privileges' >&2\nexit 1\n" },
    holder: { script: "#!/bin/sh\nsleep 600\n" },
    // Starts, then fails: its member's run ends failed, the task's dot a ring.
    breaker: { script: "#!/bin/sh\necho 'Packing linux-x86_64'\necho 'error: the signing key is missing' >&2\nexit 2\n" },
    // Found, but its version check fails: setup says it would be imported disabled.
    pi: { script: "#!/bin/sh\nexit 3\n" },
  }, "veltrane-gallery-");
  let app;
  try {
    home.seed(workspace(await demo_workspace(language), home.work, palette, language));
    // The files the long reply names, for the preview: Markdown, and HTML without colours of its own.
    mkdirSync(join(home.work, "docs"), { recursive: true });
    writeFileSync(join(home.work, "docs", "release.md"), "# Release 2.0\n\n- Tag the version\n- Pack both targets\n");
    writeFileSync(join(home.work, "docs", "download.html"), "<!doctype html><title>Download</title><h1>Veltrane 2.0</h1><p>Two packages, signed.</p>");
    app = await launch_app({ home, env: { LANG: language === "zh" ? "zh_CN.UTF-8" : "en_US.UTF-8" }, size: sizes[0] });
    const { driver } = app;
    const gallery = new Gallery(driver, out, `${palette}-${language}`, sizes);

    await driver.wait_for(`return document.querySelector(".root-view")?.dataset.page === "setup";`, "the first-run setup", 60000);
    await gallery.shoot("first-start");
    // In a short window Pi's row stands below the runtimes' list's fold: a person scrolls to it first.
    await driver.run(`document.querySelector('.setup-runtime[data-runtime-id="pi"]').scrollIntoView({ block: "nearest" });`);
    await driver.click('.setup-runtime[data-runtime-id="pi"] input[type=checkbox]');
    await driver.click('.setup-runtime[data-runtime-id="pi"] .setup-runtime-show');
    await driver.wait_for(`return document.querySelector(".setup-imported-disabled") !== null;`, "the version check's note", 30000);
    await gallery.shoot("first-start-version-failed");
    await driver.click(".setup-later");
    await driver.wait_for(`return document.querySelector(".root-view")?.dataset.page === "goals";`, "the goals page", 30000);
    await driver.wait_for(`return document.querySelector(".goal-detail h2") !== null;`, "the goal", 30000);
    await gallery.shoot("goals");
    await shoot_dialog(gallery, "goal-context-dialog", () => driver.click(".goal-header-actions .ui-button:nth-child(2)"));
    await driver.click('.goal-tabs [role=tab][id$="-trigger-assistant"]');
    await driver.element('.goal-tabs [role=tabpanel][id$="-content-assistant"]');
    await gallery.shoot("goal-assistant");
    await driver.click('.goal-tabs [role=tab][id$="-trigger-overview"]');
    await driver.click('.sidebar [data-page="dashboard"]');
    await driver.wait_for(`return document.querySelector(".root-view")?.dataset.page === "dashboard";`, "the dashboard", 30000);
    await gallery.shoot("dashboard");
    await driver.click('.sidebar [data-page="tasks"]');
    await driver.wait_for(ready_and_saved, "the workspace saved", 30000);
    await driver.wait_for(`return document.querySelector(".message-group .markdown-message:not(.markdown-pending)") !== null;`, "the demo reply", 30000);
    await gallery.shoot("demo-task");

    await open_task(driver, "refused");
    await send(driver, language === "zh" ? "写发布说明" : "Write the release notes");
    await driver.wait_for(`return document.querySelector(".run-feedback")?.dataset.phase === "failed";`, "the failed run", 30000);
    await gallery.shoot("failed-run");

    // A member's run that started and failed: the task list draws its dot as a ring.
    await open_task(driver, "broken");
    await send(driver, language === "zh" ? "打包两个平台" : "Pack both targets");
    await driver.wait_for(`return document.querySelector(".run-feedback")?.dataset.phase === "failed";`, "the member's failed run", 30000);
    await driver.click('.sidebar [data-page="tasks"]');
    await driver.wait_for(`return document.querySelector('.task-entry[data-task-id="broken"] .run-dot')?.dataset.status === "failed"
      && document.querySelector(".run-feedback")?.dataset.phase === "failed";`, "the task list's failed dot", 30000);
    await gallery.shoot("failed-member-run");

    await open_task(driver, "long");
    await send(driver, language === "zh" ? "列出发布步骤" : "List the release steps");
    await driver.wait_for(`return document.querySelector(".run-feedback")?.dataset.phase === "completed"
      && document.querySelector(".message-group[data-role=assistant] pre") !== null;`, "the long reply", 30000);
    await gallery.shoot("long-reply");
    await gallery.shoot("conversation-keyboard", () => keyboard_focus(driver, ".conversation-scroll"));
    await driver.run(`document.activeElement?.blur();`);
    // A narrower window closes the inspector, so it opens at each size.
    await gallery.shoot("inspector", async () => {
      if (await driver.run(`return document.querySelector(".workbench-inspector").hasAttribute("inert");`)) await driver.click(".run-feedback .run-view");
      await driver.wait_for(`return document.querySelector(".workbench-inspector")?.hasAttribute("inert") === false;`, "the run's inspector", 30000);
      await inspector_at_rest(driver);
    });
    await driver.press(ESCAPE);
    await driver.wait_for(`return document.querySelector(".workbench-inspector")?.hasAttribute("inert") === true;`, "the inspector closed", 30000);
    // Each file the reply names in the inspector's preview: one toolbar for every kind.
    for (const name of ["release.md", "download.html"]) {
      await gallery.shoot(`preview-${name.split(".")[1]}`, async () => {
        // A press while the conversation is laid out again can miss the chip: it is pressed again.
        for (let attempt = 1; ; attempt += 1) {
          await driver.click(`.artifact-chip[aria-label$="${name}"]`);
          try {
            await driver.wait_for(`return document.querySelector(".artifact-preview")?.getAttribute("aria-label") === args[0]
              && document.querySelector(".preview-content .preview-markdown, .preview-content .preview-frame") !== null;`, `the preview of ${name}`, 15000, name);
            break;
          } catch (error) {
            if (attempt === 3) throw error;
          }
        }
        await inspector_at_rest(driver);
        // The Markdown document as the keyboard reaches it: its ring drawn within the preview's frame.
        if (name === "release.md") await keyboard_focus(driver, ".preview-content");
      });
      await driver.press(ESCAPE);
      await driver.wait_for(`return document.querySelector(".workbench-inspector")?.hasAttribute("inert") === true;`, "the inspector closed", 30000);
    }
    await driver.click('.pane-tabs [role=tab]:nth-child(4)');
    await driver.element(".artifacts-pane");
    await gallery.shoot("artifacts");
    await driver.click('.pane-tabs [role=tab]:nth-child(1)');

    await shoot_dialog(gallery, "edit-task-dialog", () => driver.click(".task-actions .edit-task"));
    await shoot_dialog(gallery, "delete-task-dialog", () => driver.click(".task-actions .delete-task"), ".delete-task-dialog");
    await driver.click('.pane-tabs [role=tab]:nth-child(3)');
    await driver.element(".operations-tabs");
    await gallery.shoot("task-operations");
    await driver.click('.operations-tabs [role=tab][id$="-trigger-plan"]');
    await gallery.shoot("run-plan");
    await shoot_dialog(gallery, "add-step-dialog", () => driver.click(".plan-panel .add-step"));
    await driver.click('.pane-tabs [role=tab]:nth-child(2)');
    await gallery.shoot("member-sessions");
    await driver.click('.pane-tabs [role=tab]:nth-child(1)');
    await shoot_dialog(gallery, "new-task-dialog", () => driver.keys("textarea.send-text", CONTROL + "n" + RELEASE));
    await shoot_dialog(gallery, "command-palette", () => driver.click(".sidebar-search"));

    await open_task(driver, "crew");
    await send(driver, "ask:1;hold");
    await driver.wait_for(`return document.querySelectorAll(".approval-card").length === 2;`, "both approval cards", 30000);
    await gallery.shoot("team-approvals");
    await driver.click('.pane-tabs [role=tab]:nth-child(2)');
    await gallery.shoot("team-members");
    await driver.click('.pane-tabs [role=tab]:nth-child(1)');
    await driver.element(".recipient-trigger");
    await shoot_dialog(gallery, "recipient-menu", () => driver.click(".recipient-trigger"), ".recipient-menu");
    await shoot_dialog(gallery, "recipient-member", async () => {
      await driver.click(".recipient-trigger");
      await driver.click_text(".recipient-choices [role=radio]", "Writer");
    }, ".recipient-menu .recipient-model");

    await open_task(driver, "planned");
    await driver.click('.pane-tabs [role=tab]:nth-child(3)');
    await driver.click('.operations-tabs [role=tab][id$="-trigger-plan"]');
    await driver.element(".plan-stopped-on-load");
    await gallery.shoot("plan-stopped-on-load");
    await driver.click(".plan-header .start-plan");
    await driver.element(".inline-error");
    await gallery.shoot("plan-start-refused");

    await open_task(driver, "parallel");
    await driver.click('.pane-tabs [role=tab]:nth-child(3)');
    await driver.click('.operations-tabs [role=tab][id$="-trigger-plan"]');
    await driver.click(".plan-header .start-plan");
    await driver.wait_for(`return [...document.querySelectorAll(".plan-step")].map((step) => step.dataset.status).join() === "running,review";`,
      "the first step running after the second ended", 60000);
    await gallery.shoot("plan-earlier-step-running");
    await driver.click(".task-toolbar .ui-button[data-variant=danger]");
    await driver.wait_for(`return document.querySelector(".plan-step")?.dataset.status === "failed";`, "the first step stopped", 30000);

    await driver.click('.sidebar [data-page="running"]');
    await driver.wait_for(`return document.querySelector(".root-view")?.dataset.page === "running";`, "the running page", 30000);
    await gallery.shoot("running");
    // The runtimes' list opened at the sidebar's foot in each size, its last row in sight.
    await gallery.shoot("sidebar-runtimes", async () => {
      if (await driver.run(`return document.querySelector(".sidebar-runtimes") !== null;`)) await driver.click(".sidebar-footer [aria-expanded=true]");
      await driver.click(".sidebar-footer [aria-expanded=false]");
      await driver.element(".sidebar-runtimes");
    });
    await driver.click(".sidebar-footer [aria-expanded=true]");

    await driver.click('.sidebar [data-page="agents"]');
    await driver.wait_for(`return document.querySelector(".agent-detail")?.dataset.profileId === "planner";`, "the agents page", 30000);
    await gallery.shoot("agents");
    await driver.click('.agent-tabs [role=tab][id$="-trigger-runs"]');
    await driver.wait_for(`return document.querySelector(".agent-execution") !== null;`, "the planner's run", 30000);
    await gallery.shoot("agent-runs");
    await shoot_dialog(gallery, "new-agent-dialog", () => driver.click(".agents-header .new-agent"));

    await driver.click('.sidebar [data-page="settings"]');
    await driver.wait_for(`return document.querySelector(".root-view")?.dataset.page === "settings";`, "the settings page", 30000);
    const categories = await driver.wait_for(`const shown = [...document.querySelectorAll(".settings-category")].map((each) => each.dataset.category);
      return shown.length > 0 && shown;`, "the settings categories", 30000);
    for (const category of categories) {
      await driver.click(`.settings-category[data-category="${category}"]`);
      await driver.wait_for(`return document.querySelector(".settings-page")?.dataset.category === args[0];`, `the ${category} settings`, 30000, category);
      await gallery.shoot(`settings-${category}`);
    }
    return gallery;
  } finally {
    await app?.close();
    home.remove();
  }
}

const options = parse_arguments(process.argv.slice(2));
mkdirSync(options.out, { recursive: true });
const findings = [];
let count = 0;
for (const palette of options.palettes) {
  for (const language of options.languages) {
    const gallery = await shoot_launch({ ...options, palette, language });
    count += gallery.taken.length;
    findings.push(...gallery.findings);
    console.log(`${palette} ${language}: ${gallery.taken.length} pictures, ${gallery.findings.length} findings`);
  }
}
// The findings beside the pictures, for the reviewer to check against them.
writeFileSync(join(options.out, "findings.txt"), findings.map((line) => line + "\n").join(""));
console.log(`${count} pictures in ${options.out}; ${findings.length} findings in findings.txt`);
for (const line of findings) console.log(line);
