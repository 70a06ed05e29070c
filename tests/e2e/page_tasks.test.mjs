// Tasks in the real window: the edit dialog refuses an impossible deadline
// (and a check that times out meanwhile says what the page showed) and a
// dependency cycle; a plan step is added; a task with a subtask is
// deleted only once the subtask is gone; Ctrl+N creates a standalone task
// whose managed directory carries that task's id and takes the focus to its
// send box, its dialog's fields reached by Tab above its buttons in the
// narrow window.
import { after, describe, test } from "node:test";
import assert from "node:assert/strict";
import { existsSync, readFileSync, realpathSync } from "node:fs";
import { join } from "node:path";
import { DataHome, launch_app, ready_and_saved } from "./support/app.mjs";
import { created, onboarding_done, stored_tasks } from "./support/records.mjs";
import { KEY } from "./support/webdriver.mjs";

const english = { LANG: "en_US.UTF-8" };
const runtime = { id: "shell", name: "Shell", executable: "/bin/sh", adapter: "generic", enabled: true, args: ["-c", "{prompt}"], defaultModel: "" };
const member = { id: "member-1", name: "Shell", role: "Execution", runtimeId: "shell", modelId: "" };

const record = (id, title, extra = {}) => ({
  id, title, directory: "/tmp", workingDirectories: ["/tmp"], mode: "solo", members: [member], createdAt: created,
  messages: [], runs: [], events: [], ...extra,
});

const { ENTER, CONTROL, RELEASE, TAB } = KEY;

function page(driver) {
  return {
    type: (css, text) => driver.type(css, text),
    keys: (css, text) => driver.keys(css, text),
    click: (css) => driver.click(css),
    // Clicks the button of `scope` whose text is `text`.
    click_button: (scope, text) => driver.click_text(`${scope} button`, text),
    alert_text(scope) {
      return driver.wait_for(`return document.querySelector(args[0] + " [role=alert] span")?.textContent;`, "the inline error", 15000, scope);
    },
  };
}

describe("tasks in the window application", () => {
  const home = new DataHome();
  after(() => home.remove());

  test("creating, editing, planning and deleting tasks", async () => {
    home.seed({
      version: 2, goals: [], agents: [], settings: { runtimes: [runtime], models: [], defaultRuntime: "shell", language: "en" },
      tasks: [
        record("parent", "Parent task"),
        record("child", "Child task", { parentTaskId: "parent", dependencies: ["parent"] }),
        record("other", "Other task"),
      ],
      activeTaskId: "parent",
      onboarding: onboarding_done,
    });
    const app = await launch_app({ home, page: "tasks", env: english });
    const { driver } = app;
    const ui = page(driver);
    try {
      await driver.wait_for(ready_and_saved, "the workspace loaded", 30000);
      await driver.wait_for(`return document.querySelector(".task-title")?.textContent === "Parent task";`, "the parent's workbench", 30000);
      // The idle run dot of the current recent task stands out from its row's highlight (3:1 for a mark).
      const dot_contrast = await driver.run(`const row = document.querySelector('.recent-task[aria-current="true"]');
        const luminance = (colour) => {
          const [r, g, b] = colour.match(/[\\d.]+/g).slice(0, 3).map((value) => value / 255)
            .map((channel) => channel <= 0.03928 ? channel / 12.92 : ((channel + 0.055) / 1.055) ** 2.4);
          return 0.2126 * r + 0.7152 * g + 0.0722 * b;
        };
        const [lighter, darker] = [row.querySelector(".run-dot"), row].map((element) => luminance(getComputedStyle(element).backgroundColor)).sort((a, b) => b - a);
        return (lighter + 0.05) / (darker + 0.05);`);
      assert.ok(dot_contrast >= 3, `the idle dot at ${dot_contrast.toFixed(2)}:1 on the selected row`);

      // The edit dialog: an impossible deadline, then a cycle through the subtask.
      await ui.click(".task-actions .edit-task");
      await ui.type(".edit-task-dialog input[name=deadline]", "2024-02-30" + ENTER);
      assert.equal(await ui.alert_text(".edit-task-dialog"), "Invalid task deadline");
      // A check that times out says what the page showed then, and where the window's picture went.
      process.env.VELTRANE_E2E_OUTPUT = join(home.path, "timeouts");
      const timed_out = await driver.wait_for(`return document.querySelector(".edit-task-dialog .due-date");`, "a field the dialog lacks", 300)
        .then(() => "", (error) => error.message);
      delete process.env.VELTRANE_E2E_OUTPUT;
      const [first, ...account] = timed_out.split("\n");
      assert.equal(first, "timed out waiting for a field the dialog lacks; last seen: null");
      assert.match(account[0], /^ {2}page tasks, headings "Tasks", "Parent task"/);
      assert.match(timed_out, /\n {2}dialog div\.[\w.-]*edit-task-dialog[\w.-]*: "Edit task Name .* Invalid task deadline/);
      assert.match(timed_out, /\n {2}alert [\w.-]+: "Invalid task deadline/);
      assert.match(timed_out, /\n {2}focus input[\w.-]* "deadline": "2024-02-30"\n/);
      assert.match(timed_out, /\n {2}\.edit-task-dialog \.due-date: none\n/);
      const picture = /\n {2}picture: (.+)$/.exec(timed_out)?.[1];
      assert.ok(picture?.startsWith(join(home.path, "timeouts")), timed_out);
      assert.equal(readFileSync(picture).subarray(1, 4).toString(), "PNG");
      await driver.clear(".edit-task-dialog input[name=deadline]");
      await driver.click_text(".edit-task-dialog .dependency-checklist label", "Child task");
      await ui.click(".edit-task-dialog button[type=submit]");
      await driver.wait_for(`return document.querySelector(".edit-task-dialog [role=alert] span")?.textContent === "Task dependencies cannot form a cycle";`,
        "the cycle refused");
      await ui.click_button(".edit-task-dialog .dialog-actions", "Cancel");

      // A plan step.
      await ui.click_button(".pane-tabs", "Tasks & orchestration");
      await ui.click_button(".operations-tabs", "Run plan");
      await ui.click(".plan-panel .add-step");
      await ui.type(".add-step-dialog input[name=title]", "Review the draft" + ENTER);
      await driver.wait_for(`return document.querySelector(".plan-step .step-title")?.textContent === "Review the draft";`, "the added step");
      await driver.wait_for(ready_and_saved, "the step saved", 30000);
      assert.deepEqual(stored_tasks(home).find((task) => task.id === "parent").plan.map((step) => [step.title, step.status, step.memberIds]),
        [["Review the draft", "pending", ["member-1"]]]);

      // Deleting the parent waits for its subtask.
      await ui.click(".task-actions .delete-task");
      const blocked = await driver.wait_for(`const dialog = document.querySelector(".delete-task-dialog");
        return dialog && { blockers: dialog.querySelector(".delete-blockers p")?.textContent,
          disabled: dialog.querySelector(".dialog-actions [data-variant=danger]").disabled };`, "the delete dialog");
      assert.deepEqual(blocked, { blockers: "Delete the subtasks before deleting this task.", disabled: true });
      await ui.click_button(".delete-task-dialog .delete-blockers", "Child task");
      await driver.wait_for(`return document.querySelector(".task-title")?.textContent === "Child task";`, "the subtask opened");
      await ui.click(".task-actions .delete-task");
      await ui.click_button(".delete-task-dialog .dialog-actions", "Delete task");
      await driver.wait_for(`return document.querySelector(".notice-toast .notice-text")?.textContent === "Task deleted";`, "the deletion notice");
      await driver.wait_for(`return document.querySelector(".root-view")?.dataset.page === "tasks";`, "the tasks page after deleting");
      await driver.wait_for(`return document.querySelector(".task-title")?.textContent === "Parent task";`, "the parent active again");
      // The person goes on in the list where the deleted task stood.
      await driver.wait_for(`return document.activeElement?.matches('.task-list-pane .task-entry[data-task-id="other"]');`,
        "the focus on the task that took the deleted one's place");
      await ui.click(".task-actions .delete-task");
      await ui.click_button(".delete-task-dialog .dialog-actions", "Delete task");
      await driver.wait_for(ready_and_saved, "the deletions saved", 30000);
      await driver.wait_for(`return !document.querySelector(".delete-task-dialog");`, "the dialog closed");
      assert.deepEqual(stored_tasks(home).map((task) => task.title), ["Other task"]);

      // Ctrl+N, the objective, Enter; in the narrow window, whose dialog
      // scrolls, each stop of Tab and a refusal come into sight above the dialog's buttons.
      await driver.request("POST", `${driver.session}/window/rect`, { width: 1100, height: 700 });
      // The list's search row keeps off the divider beside it.
      const { gap } = await driver.wait_for(`const tools = document.querySelector(".task-list-tools");
        const right = Math.max(...[...tools.children].map((each) => each.getBoundingClientRect().right));
        const divider = document.querySelector(".task-list-pane + .pane-resizer").getBoundingClientRect();
        return innerWidth < 1200 && { gap: divider.left - right };`, "the narrow window's task list");
      assert.ok(gap >= 8, `the search row ${gap} px from the divider`);
      await ui.click_button(".pane-tabs", "Task conversation");
      await ui.keys(".task-header .edit-task", CONTROL + "n" + RELEASE);
      await driver.wait_for(`return document.querySelector("[role=dialog] .dialog-title")?.textContent === "New task";`, "the new-task dialog");
      const covered = [];
      for (let stop = 0; stop < 11; stop += 1) {
        await driver.press(TAB);
        covered.push(await driver.run(`const focused = document.activeElement;
          const box = focused.getBoundingClientRect();
          const seen = document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2);
          return seen !== null && (focused.contains(seen) || seen.contains(focused)) ? null : focused.name || focused.textContent;`));
      }
      assert.deepEqual(covered.filter((name) => name !== null), []);
      // "Create task" without an objective: its refusal comes into sight above the buttons, not under them.
      await ui.keys('.new-task-dialog .dialog-actions [type=submit]', ENTER);
      assert.equal(await driver.wait_for(`const alert = document.querySelector(".new-task-dialog [role=alert]");
        const box = alert?.getBoundingClientRect();
        const seen = box && document.elementFromPoint(box.left + 8, box.top + box.height / 2);
        return seen && alert.contains(seen) && alert.textContent;`, "the refusal in sight"), "Enter a task nameDismiss");
      await ui.type(".new-task-dialog input[name=title]", "Standalone work" + ENTER);
      await driver.wait_for(`return document.querySelector(".task-title")?.textContent === "Standalone work" && !document.querySelector("[role=dialog]");`,
        "the new task opened", 30000);
      // The person writes the task's first instruction next.
      await driver.wait_for(`return document.activeElement?.matches(".send-area .send-text");`, "the focus in the new task's send box");
      await driver.wait_for(ready_and_saved, "the new task saved", 30000);
      const made = stored_tasks(home).find((task) => task.title === "Standalone work");
      const managed = join(realpathSync(home.app_dir), "goal-assistant-workspaces", `task-${made.id}`);
      assert.deepEqual(made.workingDirectories, [managed]);
      assert.ok(existsSync(managed));

    } finally {
      await app.close();
    }
  });
});

