// Editing tasks in the real window, with real clicks and keys, and what each
// edit stored: the frame the page document draws before any script runs; the
// member editor (a solo task switched to team, a member added up to the limit
// and removed, the model, the effort, another runtime confirmed); each kind
// of new task (temporary agent, person, agent profile, subtask); an edit
// saved; the results tab (a result proposed to the goal, then returned); and
// the agents page with a member's profile actions, a fake Codex on PATH: an
// Agent created and saved in new versions, a task created from it, a newer
// version applied to its member, a temporary member saved as an Agent, and
// the profile's run listed with its version.
import { spawn } from "node:child_process";
import { once } from "node:events";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { AgentHome, fake_agents, launch_app, ready_and_saved } from "./support/app.mjs";
import { created, goal, onboarding_done, stored_field, stored_tasks } from "./support/records.mjs";
import { KEY } from "./support/webdriver.mjs";

const goal_id = "goal-0f0e0d0c-0b0a-4908-8706-050403020101";
const profile_id = "agent-0f0e0d0c-0b0a-4908-8706-050403020201";
const runtime = (id, name, adapter, defaultModel = "") => ({ id, name, executable: id, adapter, enabled: true, args: [], defaultModel });
const fast_model = {
  id: "model-fast", name: "Fast model", modelId: "gpt-fast", enabled: true, runtimeIds: ["codex"], providerId: "",
  reasoningEffort: "inherit", supportedReasoningEfforts: ["low", "high"],
};
const profile = {
  id: profile_id, name: "Reviewer", role: "Review", instructions: "Read closely", description: "", runtimeId: "claude", modelId: "",
  version: 2, enabled: true, assignedGoalIds: [], createdAt: created, updatedAt: created, history: [],
};
const member = { id: "member-1", name: "Codex", role: "Execution", runtimeId: "codex", modelId: "" };
const task = (id, title, extra = {}) => ({
  id, title, directory: "/tmp", workingDirectories: ["/tmp"], mode: "solo", members: [member], createdAt: created,
  messages: [], runs: [], events: [], ...extra,
});
const submitted = { id: "result-1", summary: "Drafted the guide", evidence: "guide.md", createdAt: created, verdict: "submitted", requirementsVersion: 0 };

const workspace = {
  version: 2, goals: [goal(goal_id, "Launch the docs")], agents: [profile],
  settings: {
    runtimes: [runtime("codex", "Codex", "codex"), runtime("claude", "Claude Code", "claude", "claude-sonnet-4-5")],
    models: [fast_model], defaultRuntime: "codex", maxParallel: 3, language: "en",
  },
  tasks: [task("solo", "Solo work", { goalId: goal_id, results: [submitted], businessStatus: "review" })],
  activeTaskId: "solo",
  onboarding: onboarding_done,
};

const task_named = (home, title) => stored_tasks(home).find((each) => each.title === title);
const { CONTROL, ENTER, RELEASE } = KEY;

// Every Codex turn answers at once and completes.
const codex_script = {
  on: {
    "turn/start": [
      { id: "$id", result: { turn: { id: "$turn" } } },
      { method: "turn/started", params: { threadId: "$thread", turn: { id: "$turn" } } },
      { method: "item/completed", params: { threadId: "$thread", turnId: "$turn", item: { id: "msg-1", type: "agentMessage", text: "Planned." } } },
      { method: "turn/completed", params: { threadId: "$thread", turn: { id: "$turn", status: "completed", items: [] } } },
    ],
  },
};

describe("editing tasks in the window", () => {
  const home = new AgentHome({ codex: fake_agents.codex });
  let app;
  let driver;
  // The stored solo task once the page has saved every change.
  const saved_solo = async () => {
    await driver.wait_for(ready_and_saved, "the change saved", 30000);
    return stored_tasks(home).find((each) => each.id === "solo");
  };
  const open_tab = async (text) => driver.click_text(".pane-tabs [role=tab]", text);

  before(async () => {
    home.seed(workspace);
    app = await launch_app({ home, page: "tasks", size: { width: 1440, height: 900 }, env: { LANG: "en_US.UTF-8", FAKE_CODEX_SCRIPT: JSON.stringify(codex_script) } });
    driver = app.driver;
    await driver.wait_for(ready_and_saved, "the workspace loaded", 60000);
  });
  after(async () => {
    await app?.close();
    home.remove();
  });

  test("the page document alone draws the frame the page then keeps", async () => {
    // The served document, scripts held back by the frame's sandbox: what the
    // window shows before the page's scripts have run. Its colours are the
    // initial dark palette until a theme applies; its layout must not move.
    const frames = await driver.run(`
      const geometry = (root) => Object.fromEntries([".title-bar", ".workspace", ".status-bar"].map((css) => {
        const box = root.querySelector(css).getBoundingClientRect();
        return [css, { top: box.top, height: box.height, width: box.width }];
      }));
      const frame = document.createElement("iframe");
      frame.setAttribute("sandbox", "allow-same-origin");
      frame.style.cssText = "position: fixed; left: 0; top: 0; border: 0; width: " + innerWidth + "px; height: " + innerHeight + "px; visibility: hidden";
      const loaded = new Promise((done) => frame.addEventListener("load", done, { once: true }));
      frame.srcdoc = await (await fetch(location.href)).text();
      document.body.append(frame);
      await loaded;
      const inner = frame.contentDocument;
      await Promise.all([...inner.querySelectorAll("link[rel=stylesheet]")].map((link) =>
        link.sheet ? null : new Promise((done) => link.addEventListener("load", done, { once: true }))));
      const result = {
        rules: [...inner.styleSheets].reduce((count, sheet) => count + sheet.cssRules.length, 0),
        scripts_ran: inner.querySelector(".sidebar") !== null,
        title_background: getComputedStyle(inner.querySelector(".title-bar")).backgroundColor,
        bare: geometry(inner),
        page: geometry(document),
      };
      frame.remove();
      return result;`);
    assert.ok(frames.rules > 0, "the page document links its stylesheet");
    assert.equal(frames.scripts_ran, false);
    assert.notEqual(frames.title_background, "rgba(0, 0, 0, 0)", "the title bar is painted");
    for (const part of [".title-bar", ".status-bar"]) assert.ok(frames.bare[part].height > 0, `${part}: ${JSON.stringify(frames.bare[part])}`);
    assert.deepEqual(frames.bare, frames.page);
  });

  test("the member editor: team mode, adding and removing members, model, effort and another runtime", async () => {
    await open_tab("Member sessions");
    await driver.click_text(".mode-switch button", "Collaboration");
    const count = `return document.querySelector(".member-editor .member-count")?.textContent;`;
    assert.equal(await driver.wait_for(count, "the member count"), "2 members · Individually configured");
    assert.deepEqual((await saved_solo()).members.map((each) => [each.role, each.runtimeId]), [["Execution", "codex"], ["Testing / Review", "claude"]]);

    // In a short window the chosen member's selects are in sight within the editor's share, and the send box
    // below the member's session within the window.
    const rect = `${driver.session}/window/rect`;
    const size = await driver.request("GET", rect);
    await driver.request("POST", rect, { width: 1100, height: 700 });
    assert.deepEqual(await driver.wait_for(`if (innerHeight > 720) return null;
      const editor = document.querySelector(".member-editor");
      const inside = (element, box) => element.getBoundingClientRect().top >= box.getBoundingClientRect().top - 0.5
        && element.getBoundingClientRect().bottom <= box.getBoundingClientRect().bottom + 0.5;
      return [...editor.querySelectorAll(".member-controls select"), document.querySelector(".send-area")]
        .map((element) => inside(element, editor.contains(element) ? editor : document.documentElement));`,
    "the window at 1100x700"), [true, true, true, true]);
    await driver.request("POST", rect, { width: size.width, height: size.height });

    // A third member reaches the parallel limit of 3; removing it frees "Add member" again. Added from the
    // keyboard, the focus goes on from the button now disabled to the control after it.
    await driver.keys(".member-editor .add-member", ENTER);
    await driver.type(".add-member-dialog input[name=role]", "Docs");
    await driver.select(".add-member-dialog select[name=runtime]", "claude");
    await driver.keys(".add-member-dialog input[name=role]", ENTER);
    await driver.wait_for(`return document.querySelector(".add-member-dialog") === null && document.querySelector(".member-editor .add-member").disabled;`,
      "the third member at the limit");
    assert.equal(await driver.wait_for(`const label = document.activeElement?.labels?.[0]?.textContent; return label !== undefined && label;`,
      "the focus after the dialog"), "Runtime");
    assert.equal(await driver.run(`return document.querySelector(".member-editor .add-member").title;`), "Add member (up to 3)");
    assert.deepEqual((await saved_solo()).members.map((each) => each.role), ["Execution", "Testing / Review", "Docs"]);
    assert.equal(await driver.run(`return document.querySelector('.member-rows button[aria-label="Remove member Execution"]').disabled;`), true,
      "the first member stays");
    await driver.click('.member-rows button[aria-label="Remove member Docs"]');
    await driver.wait_for(`return !document.querySelector(".member-editor .add-member").disabled;`, "room for a member again");
    assert.deepEqual((await saved_solo()).members.map((each) => each.role), ["Execution", "Testing / Review"]);

    // The first member's model and effort; a new model drops the member's own effort.
    const controls = ".member-editor .member-controls";
    await driver.select(`${controls} .member-model select`, "gpt-fast");
    await driver.wait_for(`return [...document.querySelectorAll(".member-controls .effort-selector option")].some((option) => option.value === "high");`,
      "the model's efforts");
    await driver.select(`${controls} .effort-selector`, "high");
    await driver.wait_for(`return document.querySelector(".member-controls .effort-selector").value === "high";`, "the effort chosen");
    let first = (await saved_solo()).members[0];
    assert.deepEqual([first.modelId, first.reasoningEffort], ["gpt-fast", "high"]);
    await driver.select(`${controls} .member-model select`, "");
    await driver.wait_for(`return document.querySelector(".member-controls .effort-selector").value === "__model_default";`, "the effort dropped");
    first = (await saved_solo()).members[0];
    assert.deepEqual([first.modelId, first.reasoningEffort], ["", undefined]);

    // A model chosen while another program holds the database: its save fails after waiting, and the effort
    // chosen meanwhile (its select open while the model's save waits) saves the model too once the database
    // is free again, so the model's failure no longer shows.
    const holder = spawn("sqlite3", [join(home.app_dir, "workspace.sqlite3")], { stdio: ["pipe", "pipe", "inherit"] });
    holder.stdin.write("BEGIN EXCLUSIVE;\nSELECT 'held';\n");
    await once(holder.stdout, "data");
    try {
      await driver.select(`${controls} .member-model select`, "gpt-fast");
      await driver.wait_for(`return [...document.querySelectorAll(".member-controls .effort-selector option")].some((option) => option.value === "high");`,
        "the model's efforts while its save waits");
      assert.equal(await driver.run(`return document.querySelector(".member-controls .effort-selector").disabled;`), false,
        "the effort open while the model saves");
      await driver.select(`${controls} .effort-selector`, "high");
      await driver.wait_for(`return document.querySelector(".member-editor .inline-error[role=alert]") !== null;`, "the model's save failed", 20000);
    } finally {
      holder.stdin.end("ROLLBACK;\n");
      await once(holder, "exit");
    }
    await driver.wait_for(`return document.querySelector(".member-editor .inline-error") === null;`, "the failure gone once the effort saved", 20000);
    first = (await saved_solo()).members[0];
    assert.deepEqual([first.modelId, first.reasoningEffort], ["gpt-fast", "high"]);
    await driver.select(`${controls} .member-model select`, "");
    await driver.wait_for(`return document.querySelector(".member-controls .effort-selector").value === "__model_default";`, "the effort dropped again");

    // Another runtime asks first: cancelled, nothing changes; confirmed, the member takes its name and default model.
    const switch_dialog = `const dialog = [...document.querySelectorAll("[role=dialog]")].find((each) => each.textContent.includes("→"));`;
    const switching = `${switch_dialog} return dialog && [...dialog.querySelectorAll("p")].find((line) => line.textContent.includes("→")).textContent;`;
    await driver.select(`${controls} .member-runtime select`, "claude");
    assert.equal(await driver.wait_for(switching, "the switch confirmation"), "Solo work · Execution · Codex → Claude Code");
    await driver.click_text("[role=dialog] .dialog-actions button", "Cancel");
    await driver.wait_for(`${switch_dialog} return dialog === undefined;`, "the dialog closed");
    assert.equal((await saved_solo()).members[0].runtimeId, "codex");
    assert.deepEqual(await driver.run(`const select = document.querySelector(".member-controls .member-runtime select");
      return [select.value, document.activeElement === select];`), ["codex", true], "the member's own runtime shown, and the focus back on it");
    await driver.select(`${controls} .member-runtime select`, "claude");
    await driver.wait_for(switching, "the switch confirmation again");
    await driver.click_text("[role=dialog] .dialog-actions [data-variant=primary]", "Switch runtime");
    await driver.wait_for(`return document.querySelector(".member-controls .member-runtime select").value === "claude";`, "the runtime switched");
    first = (await saved_solo()).members[0];
    assert.deepEqual([first.runtimeId, first.name, first.modelId, first.reasoningEffort], ["claude", "Claude Code", "claude-sonnet-4-5", undefined]);
  });

  test("each kind of new task", async () => {
    const cases = [
      { title: "Agent work", executor: "agent", members: [["Execution", "codex"]], kind: "agent" },
      { title: "Person work", executor: "human", members: [], kind: "human" },
      { title: "Profile work", executor: `profile:${profile_id}`, members: [["Review", "claude"]], kind: "agent", profile: [profile_id, 2] },
      { title: "Sub work", subtask: true, executor: "agent", members: [["Execution", "codex"]], kind: "agent", parent: "solo" },
    ];
    for (const each of cases) {
      if (each.subtask) {
        await driver.click(`.recent-task[data-task-id="solo"]`);
        await open_tab("Tasks & orchestration");
        await driver.click_text(".operations-tabs [role=tab]", "Task and subtasks");
        // Each label on the line of its text (a dash for no delivery); the button as wide as its name.
        assert.deepEqual(await driver.run(`const body = document.querySelector(".operations-body");
          const top = (element) => Math.round(element.getBoundingClientRect().top);
          return [[...body.querySelectorAll("dt")].map((label) => top(label) === top(label.nextElementSibling)),
            body.querySelector("dd").textContent,
            body.querySelector(".new-subtask").getBoundingClientRect().width < body.getBoundingClientRect().width / 2];`), [[true, true], "—", true]);
        await driver.click(".operations-body .new-subtask");
      } else {
        await driver.press(CONTROL, "n");
      }
      await driver.wait_for(`return document.querySelector(".new-task-dialog") !== null;`, `the dialog for ${each.title}`);
      if (each.subtask) {
        assert.deepEqual(await driver.run(`const goal = document.querySelector(".new-task-dialog select[name=goal]");
          return [goal.value, goal.disabled];`), [goal_id, true], "a subtask takes its parent's goal");
      }
      await driver.select(".new-task-dialog select[name=executor]", each.executor);
      await driver.type(".new-task-dialog input[name=title]", each.title + ENTER);
      await driver.wait_for(`return document.querySelector(".task-title")?.textContent === args[0] && !document.querySelector(".new-task-dialog");`,
        `${each.title} opened`, 30000, each.title);
      await driver.wait_for(ready_and_saved, `${each.title} saved`, 30000);
      const made = task_named(home, each.title);
      assert.deepEqual(made.members.map((one) => [one.role, one.runtimeId]), each.members, each.title);
      assert.equal(made.executor ?? "agent", each.kind, each.title);
      assert.deepEqual(each.profile ?? null, made.members[0]?.agentProfileId ? [made.members[0].agentProfileId, made.members[0].agentProfileVersion] : null);
      assert.equal(made.parentTaskId, each.parent, each.title);
      if (each.parent) assert.equal(made.goalId, goal_id);
    }
  });

  test("an edit is saved", async () => {
    await driver.click(".task-actions .edit-task");
    await driver.clear(".edit-task-dialog input[name=title]");
    await driver.type(".edit-task-dialog input[name=title]", "Sub work, renamed");
    await driver.type(".edit-task-dialog input[name=delivery]", "A short guide");
    await driver.click_text(".edit-task-dialog .dialog-actions button", "Save");
    await driver.wait_for(`return document.querySelector(".task-title")?.textContent === "Sub work, renamed" && !document.querySelector(".edit-task-dialog");`,
      "the edit shown");
    await driver.wait_for(ready_and_saved, "the edit saved", 30000);
    assert.equal(task_named(home, "Sub work, renamed")?.delivery, "A short guide");
  });

  test("the results tab proposes a result to the goal and returns it", async () => {
    await driver.click(`.recent-task[data-task-id="solo"]`);
    await open_tab("Tasks & orchestration");
    await driver.click_text(".operations-tabs [role=tab]", "Results and review 1");
    await driver.click_text(".result .propose-context", "Propose context update");
    await driver.wait_for(`const button = document.querySelector(".result .propose-context");
      return button?.textContent === "Goal update proposed" && button.disabled;`, "the proposal made");
    await driver.wait_for(ready_and_saved, "the proposal saved", 30000);
    const proposals = stored_field(home, "goals").find((each) => each.id === goal_id).proposals;
    assert.equal(proposals.length, 1);
    assert.match(JSON.stringify(proposals[0]), /result-1/);

    // Returning needs the review evidence; the refusal stays until dismissed.
    await driver.click_text(".result .review-actions button", "Return");
    assert.equal(await driver.wait_for(`return document.querySelector(".task-operations [role=alert] span")?.textContent;`, "the refusal"),
      "Enter acceptance evidence");
    await driver.type("input.review-evidence", "Misses the install steps");
    await driver.click_text(".result .review-actions button", "Return");
    await driver.wait_for(`return document.querySelector(".result .verdict-badge")?.textContent === "Returned";`, "the result returned");
    const solo = await saved_solo();
    assert.deepEqual([solo.results[0].verdict, solo.results[0].reviewNote, solo.businessStatus], ["rejected", "Misses the install steps", "in_progress"]);

    // "Done" without an accepted result is refused each time it is picked, also after the refusal was dismissed.
    await driver.click_text(".operations-tabs [role=tab]", "Task and subtasks");
    for (const attempt of [1, 2]) {
      await driver.select(".task-operations .status-select select", "done");
      assert.equal(await driver.wait_for(`return document.querySelector(".task-operations [role=alert] span")?.textContent;`, `refusal ${attempt}`),
        "Submit and accept a result for the current requirements before completing the task");
      assert.equal(await driver.run(`return document.querySelector(".task-operations .status-select select").value;`), "in_progress");
      await driver.click_text(".task-operations [role=alert] button", "Dismiss");
      await driver.wait_for(`return document.querySelector(".task-operations [role=alert]") === null;`, "the refusal dismissed");
    }
  });

  test("the agents page: versions of an Agent, a task from it, a newer version applied, a member saved as an Agent, its runs", async () => {
    const heading = `document.querySelector(".agent-detail h2")?.textContent`;
    const footer = `return document.querySelector(".agent-footer-status")?.textContent;`;
    const agents = () => stored_field(home, "agents");
    await driver.click('.sidebar [data-page="agents"]');
    await driver.click(".agents-header .new-agent");
    await driver.type(".new-agent-dialog input[name=name]", "Planner");
    await driver.select(".new-agent-dialog select[name=runtime]", "codex");
    await driver.keys(".new-agent-dialog button[type=submit]", KEY.ENTER);
    assert.equal(await driver.wait_for(`return document.querySelector(".new-agent-dialog") === null && ${heading}`, "the new Agent"), "Planner v1");
    // "Create Agent" leaves the focus on the new Agent's heading, not on the page.
    assert.equal(await driver.wait_for(`const focused = document.activeElement;
      return focused !== document.body && focused?.matches(".agent-detail h2") && focused.textContent;`, "the focus on the new Agent"), "Planner v1");

    // A new model is a new version, named in the history.
    await driver.select(".agent-configuration select[name=model]", "gpt-fast");
    assert.equal(await driver.run(footer), "Unsaved changes · Past runs retain snapshots");
    await driver.click_text(".agent-footer button", "Save new version");
    await driver.wait_for(`return ${heading} === "Planner v2";`, "version 2");
    await driver.click_text(".agent-tabs [role=tab]", "Runs and versions");
    assert.deepEqual(await driver.run(`return [...document.querySelectorAll(".agent-version")].map((row) =>
      row.querySelector(".agent-version-number").textContent + " " + row.querySelector(".agent-row-title").textContent);`),
    ["v2 Updated model", "v1 Created profile"]);

    // "Create task" asks for the goal, then opens the new-task dialog with the Agent as executor.
    await driver.click_text(".agent-detail-actions button", "Create task");
    await driver.click(".agent-create-task-dialog button[type=submit]");
    await driver.wait_for(`return document.querySelector(".new-task-dialog select[name=executor]")?.selectedOptions[0]?.textContent === "Planner · v2";`,
      "the new-task dialog with the Agent");
    await driver.type(".new-task-dialog input[name=title]", "Planned work" + ENTER);
    await driver.wait_for(`return document.querySelector(".task-title")?.textContent === "Planned work";`, "the task from the Agent", 30000);
    await open_tab("Member sessions");
    const link = `return document.querySelector(".member-profile-link")?.textContent;`;
    assert.equal(await driver.wait_for(link, "the member's profile"), "Planner · v2");

    // The task's own model for the member; then new instructions for the Agent (v3).
    await driver.select(".member-controls .member-model select", "");
    await driver.wait_for(ready_and_saved, "the member's model saved", 30000);
    await driver.click(".member-profile-link");
    await driver.wait_for(`return ${heading} === "Planner v2";`, "the Agent opened from its member");
    await driver.type(".agent-configuration textarea[name=instructions]", "Check twice");
    await driver.click_text(".agent-footer button", "Save new version");
    await driver.wait_for(`return ${heading} === "Planner v3";`, "version 3");

    // "Apply v3" keeps the task's model and takes the instructions.
    await driver.click(`.recent-task[data-task-id="${task_named(home, "Planned work").id}"]`);
    await open_tab("Member sessions");
    await driver.click_text(".member-profile button", "Apply v3");
    // Toasts stack: the member's earlier "Task updated" may still show above it.
    await driver.wait_value(`return document.querySelector(".member-profile-link")?.textContent === "Planner · v3"
      && [...document.querySelectorAll(".notice-toast .notice-text")].some((text) => text.textContent === "Applied v3, preserving task overrides.");`,
    true, "the version applied");
    await driver.wait_for(ready_and_saved, "the applied version saved", 30000);
    const applied = task_named(home, "Planned work").members[0];
    assert.deepEqual([applied.agentProfileVersion, applied.modelId, applied.instructions], [3, "", "Check twice"]);

    // A run of the profile's member, listed under the Agent with its version.
    await driver.keys("textarea.send-text", "Plan the release");
    await driver.keys("textarea.send-text", CONTROL + ENTER + RELEASE);
    await driver.wait_for(`return [...document.querySelectorAll(".message-group")].some((group) => group.textContent.includes("Planned."));`, "the reply", 30000);
    await driver.click(".member-profile-link");
    await driver.click_text(".agent-tabs [role=tab]", "Runs and versions");
    const run_row = await driver.wait_for(`const row = document.querySelector(".agent-execution");
      return row && [row.querySelector(".agent-row-title").textContent, row.querySelector(".agent-row-meta").textContent];`, "the run listed", 30000);
    assert.equal(run_row[0], "Planned work");
    assert.match(run_row[1], /^Codex \/ Runtime default model · Profile v3 · /);

    // A temporary member saved as an Agent is linked to it.
    await driver.click(`.recent-task[data-task-id="${task_named(home, "Agent work").id}"]`);
    await open_tab("Member sessions");
    assert.equal(await driver.wait_for(link, "the temporary member"), "Temporary member");
    await driver.click(".member-save-agent");
    await driver.clear(".save-agent-dialog input[name=name]");
    await driver.type(".save-agent-dialog input[name=name]", "Codex helper" + ENTER);
    await driver.wait_for(`return document.querySelector(".member-profile-link")?.textContent === "Codex helper · v1";`, "the member linked");
    await driver.wait_for(ready_and_saved, "the new Agent saved", 30000);
    const helper = agents().find((each) => each.name === "Codex helper");
    assert.deepEqual(task_named(home, "Agent work").members.map((each) => [each.agentProfileId, each.agentProfileVersion]), [[helper.id, 1]]);
    assert.deepEqual(agents().find((each) => each.name === "Planner").history.map((each) => each.summary),
      ["Created profile", "Updated model", "Updated instructions"]);
  });
});
