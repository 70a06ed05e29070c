// Runs started from the page in the real window, with the fake Claude Code of
// the native tests as `claude` on PATH (the first line of a prompt's closing
// instruction tells it what to do; a plan step's title is that line): a step
// runs and its reply streams into the conversation, a member whose agent
// cannot start shows its failure as a notice, and a step whose agent asks for
// approval goes on once the approval is given (its options in Chinese too,
// once the interface speaks Chinese); the failed step is retried and then
// deleted. A reply cut inside an emoji still ends its step.
import { after, describe, test } from "node:test";
import assert from "node:assert/strict";
import { AgentHome, fake_agents, launch_app } from "./support/app.mjs";

const created = "2026-01-01T00:00:00.000Z";
const runtime = (id, name, executable) => ({ id, name, executable, adapter: "claude", enabled: true, args: [], defaultModel: "" });
const member = (id, name, runtimeId) => ({ id, name, role: "Execution", runtimeId, modelId: "" });
const step = (id, title, memberIds) => ({
  id, title, instructions: "", kind: "agent", memberIds, dependsOn: [], expectedOutput: "", failurePolicy: "continue", status: "pending",
});

function workspace(work) {
  return {
    version: 2, goals: [], agents: [],
    settings: { runtimes: [runtime("claude", "Claude Code", "claude"), runtime("missing", "Missing agent", "missing-agent")], models: [], language: "en" },
    tasks: [{
      id: "plan", title: "Planned work", directory: work, workingDirectories: [work], mode: "team", createdAt: created,
      members: [member("a", "Writer", "claude"), member("m", "Absent", "missing")],
      plan: [step("s1", "reply", ["a"]), step("s2", "reply", ["m"]), step("s3", "ask:1", ["a"]), step("s4", "cut", ["a"])],
      messages: [], runs: [], events: [],
    }],
    activeTaskId: "plan",
    onboarding: { version: 1, completedAt: created, outcome: "manual", managedRuntimes: [] },
  };
}

const step_status = (driver, position) =>
  driver.run(`return document.querySelectorAll(".plan-step")[args[0]]?.dataset.status;`, position);

describe("runs from the page", () => {
  const home = new AgentHome({ claude: fake_agents.claude });
  after(() => home.remove());

  test("a plan step's run streams its reply, an agent that cannot start shows a notice, and a permission request is answered", async () => {
    home.seed(workspace(home.work));
    const app = await launch_app({ home, page: "tasks", env: { LANG: "en_US.UTF-8" } });
    const { driver } = app;
    try {
      // A busy machine may take a while to show the workbench.
      await driver.wait_for(`return document.querySelector("#workspace")?.dataset.state === "ready"
        && document.querySelector(".workbench-tabs, [role=tablist]") !== null;`, "the workbench", 60000);
      await driver.click_text("[role=tab], button", "Tasks & orchestration");
      await driver.click_text(".operations-tabs [role=tab]", "Run plan");
      await driver.click_text(".plan-step:nth-child(1) .run-step", "Run step");
      await driver.wait_for(`return document.querySelectorAll(".plan-step")[0]?.dataset.status === "review";`, "the first step's run to end", 30000);

      // The reply came in through the run's output.
      await driver.click_text("[role=tab], button", "Task conversation");
      const reply = await driver.wait_for(`return [...document.querySelectorAll(".message-group")]
        .map((group) => group.textContent).find((text) => text.includes("echo: Task: Planned work"));`, "the streamed reply", 30000);
      assert.match(reply, /Current user instruction:\s*reply/);

      await driver.click_text("[role=tab], button", "Tasks & orchestration");
      await driver.click_text(".operations-tabs [role=tab]", "Run plan");
      await driver.click_text(".plan-step:nth-child(2) .run-step", "Run step");
      const notice = await driver.wait_for(`return document.querySelector(".notice-toast .notice-text")?.textContent;`, "the notice", 30000);
      assert.equal(notice, "Failed to start Missing agent: Runtime executable not found: missing-agent");
      await driver.wait_for(`return document.querySelectorAll(".plan-step")[1]?.dataset.status === "failed";`, "the second step to fail", 30000);
      assert.equal(await step_status(driver, 0), "review");

      await driver.click(".notice-toast button[aria-label=Dismiss]");
      await driver.wait_for(`return document.querySelectorAll(".notice-toast").length === 0;`, "the notice to go");

      await driver.click_text(".plan-step:nth-child(3) .run-step", "Run step");
      await driver.click_text("[role=tab], button", "Task conversation");
      const option = await driver.wait_for(`const option = document.querySelector(".approval-card .approval-options button.primary");
        return option && !option.disabled && option.textContent;`, "the approval card", 30000);
      assert.equal(option, "Allow once");
      // The options the app itself gives a request follow the interface's
      // language: in Chinese the same card offers them in Chinese.
      const choose_language = async (language) => {
        await driver.click('.sidebar [data-page="settings"]');
        await driver.click('.settings-categories [data-category="appearance"]');
        await driver.click(`[data-setting="language"] [data-value="${language}"]`);
        await driver.wait_for(`return document.documentElement.lang === args[0]
          && document.querySelector(".appearance-footer")?.dataset.state === "saved";`,
        "the language saved", 30000, language === "zh" ? "zh-CN" : "en");
        await driver.click('.sidebar [data-page="tasks"]');
      };
      await choose_language("zh");
      const shown = await driver.wait_for(`const shown = [...document.querySelectorAll(".approval-card .approval-options button")]
        .map((button) => button.textContent);
      return shown[0]?.startsWith("允许") && shown;`, "the card in Chinese", 30000);
      assert.deepEqual(shown, ["允许一次", "拒绝", "取消此请求"]);
      await choose_language("en");
      await driver.wait_for(`const option = document.querySelector(".approval-card .approval-options button.primary");
        return option?.textContent === "Allow once";`, "the card in English again", 30000);
      await driver.click(".approval-card .approval-options button.primary");
      await driver.wait_for(`return document.querySelectorAll(".approval-card").length === 0;`, "the request to be resolved", 30000);
      await driver.click_text("[role=tab], button", "Tasks & orchestration");
      await driver.click_text(".operations-tabs [role=tab]", "Run plan");
      await driver.wait_for(`return document.querySelectorAll(".plan-step")[2]?.dataset.status === "review";`, "the approved step's run to end", 30000);

      // A reply cut between the two halves of an emoji (a lone surrogate
      // escape in the agent's line) is shown with a replacement character,
      // and its step ends as the others do instead of failing.
      await driver.click_text(".plan-step:nth-child(4) .run-step", "Run step");
      await driver.wait_for(`return document.querySelectorAll(".plan-step")[3]?.dataset.status === "review";`, "the cut reply's run to end", 30000);
      await driver.click_text("[role=tab], button", "Task conversation");
      await driver.wait_for(`return [...document.querySelectorAll(".message-group")]
        .some((group) => group.textContent.includes("cut here: \uFFFD and on"));`, "the cut reply", 30000);
      await driver.click_text("[role=tab], button", "Tasks & orchestration");
      await driver.click_text(".operations-tabs [role=tab]", "Run plan");

      // The failed step is retried (pending again), and a pending step can be deleted.
      await driver.click_text(".plan-step:nth-child(2) .retry-step", "Retry step");
      await driver.wait_for(`return document.querySelectorAll(".plan-step")[1]?.dataset.status === "pending";`, "the failed step pending again");
      await driver.click(".plan-step:nth-child(2) .delete-step");
      assert.equal(await driver.wait_for(`const steps = [...document.querySelectorAll(".plan-step .step-title")].map((title) => title.textContent);
        return steps.length === 3 && steps.join(",");`, "the step deleted"), "reply,ask:1,cut");
    } finally {
      await app.close();
    }
  });
});
