// The goal assistant against the real run manager and storage: a veltrane-cmd
// process behind the bridge, the fake Codex app server and the fake Pi of the
// native tests as `codex` and `pi` on PATH (each behind a script that writes
// down its arguments), answering a clarify block and then a plan block.
import { afterAll, beforeAll, describe, expect, it, vi } from "vitest";
import type { AssistantViewPorts } from "../assistant";
import { create_goal } from "../goals";
import type { Goal, RuntimeConfig, WorkspaceSnapshot } from "../state";
import { default_settings } from "../state/defaults";
import { CmdIpc, node_modules } from "../test-support/cmd_ipc";
import { in_native_shell, leave_native_shell } from "../test-support/fake_ipc";
import type { AssistantOperations } from "./assistant_operations";
import type { WorkspaceStore } from "./workspace_store";

const cmd = (globalThis as unknown as { process: { env: Record<string, string | undefined> } }).process.env.VELTRANE_CMD;
const root = decodeURIComponent(import.meta.url.replace(/^file:\/\//, "")).replace(/\/frontend\/src\/.*$/, "");
const fakes = { codex: `${root}/tests/runtime/codex/fake_app_server.js`, pi: `${root}/tests/runtime/pi/fake_pi.mjs` };

const draft = {
  title: "Ship the beta", intent: "Learn early", expected: "Beta in testers' hands", constraints: "", deadline: "",
  currentSummary: "The alpha works", criteria: [{ text: "Ten testers", baseline: "None", target: "10 sign-ups", method: "Count" }],
};
const proposals = [
  { id: "A", title: "Recruit testers", delivery: "A list", acceptance: "Ten names", deadline: "", dependsOn: [] },
  { id: "B", title: "Send the build", delivery: "Invitations", acceptance: "Ten installs", deadline: "", dependsOn: ["A"] },
];
const reply = (value: unknown) => `Here is my suggestion.\n\n\`\`\`veltrane\n${JSON.stringify(value, null, 2)}\n\`\`\`\n`;
const clarify_reply = reply({ type: "clarify", baseGoalVersion: 1, draft });
const plan_reply = reply({ type: "plan", baseGoalVersion: 2, proposals });

// The fake app server's turns: each answers turn/start with its message.
const turn = (text: string) => ({
  on: {
    "turn/start": [
      { id: "$id", result: { turn: { id: "$turn", status: "inProgress", items: [] } } },
      { method: "turn/started", params: { threadId: "$thread", turn: { id: "$turn", status: "inProgress", items: [] } } },
      { method: "item/completed", params: { threadId: "$thread", turnId: "$turn", item: { id: "msg-$turn", type: "agentMessage", text } } },
      { method: "turn/completed", params: { threadId: "$thread", turn: { id: "$turn", status: "completed", items: [] } } },
    ],
  },
});

const runtimes: RuntimeConfig[] = [
  { id: "codex", name: "Codex", executable: "codex", adapter: "codex", enabled: true, args: ["--own-flag"], defaultModel: "" },
  { id: "pi", name: "Pi", executable: "pi", adapter: "pi", enabled: true, args: ["--own-flag"], defaultModel: "" },
];
const goal = (id: string): Goal => ({ ...create_goal({ title: "Ship it" }, { language: "en" }), id });
const view: AssistantViewPorts = { page_error: () => undefined, plan_pending: () => undefined, first_confirmed: () => undefined };

describe.skipIf(cmd === undefined)("the goal assistant on the real run manager", () => {
  let home: string;
  let ipc: CmdIpc;
  let store: WorkspaceStore;
  let assistant: AssistantOperations;
  let stop_watching: () => void;
  let remove: () => void;
  let write_pi_reply: (text: string) => void;
  let read_argv: (name: string) => string[];

  const state = () => store.get_view().state!;
  const goal_now = (id: string) => state().goals.find((candidate) => candidate.id === id)!;
  const until = (check: () => unknown) => vi.waitFor(check, { timeout: 30000, interval: 50 });

  beforeAll(async () => {
    const node = await node_modules();
    home = node.fs.mkdtempSync(`${node.os.tmpdir()}/veltrane-page-assistant-`);
    remove = () => node.fs.rmSync(home, { recursive: true, force: true });
    node.fs.mkdirSync(`${home}/bin`);
    for (const [name, fake] of Object.entries(fakes)) {
      node.fs.writeFileSync(`${home}/bin/${name}`, `#!/bin/sh\nprintf '%s\\n' "$@" > "$0.argv"\nexec node '${fake}' "$@"\n`, { mode: 0o755 });
    }
    write_pi_reply = (text) => node.fs.writeFileSync(`${home}/pi-reply.txt`, text);
    read_argv = (name) => node.fs.readFileSync(`${home}/bin/${name}.argv`, "utf8").split("\n").slice(0, -1);
    ipc = await CmdIpc.start({
      XDG_DATA_HOME: home, PATH: `${home}/bin:${node.env.PATH ?? ""}`,
      // The app server confirms the read-only scope a goal assistant asks for.
      FAKE_CODEX_SCRIPT: JSON.stringify({
        thread: { thread: { id: "thr-1" }, approvalPolicy: "never", sandbox: { type: "readOnly", networkAccess: false }, model: "gpt-fake", modelProvider: "fake", reasoningEffort: null },
        turns: [turn(clarify_reply), turn(plan_reply)],
      }),
      FAKE_REPLY_FILE: `${home}/pi-reply.txt`,
    });
    const seeded: WorkspaceSnapshot = {
      version: 2, goals: [goal("goal-codex"), goal("goal-pi")], agents: [], tasks: [],
      settings: { ...default_settings("en"), runtimes, defaultRuntime: "codex" },
    };
    await ipc.invoke("save_state", { state: seeded });
    const [bridge, commands, storage, { WorkspaceStore }, { create_run_operations }, { create_assistant_operations }] =
      await in_native_shell(ipc, () => Promise.all([
        import("../shell/native_bridge"), import("../shell/workspace_commands"), import("./storage"), import("./workspace_store"),
        import("./run_operations"), import("./assistant_operations"),
      ]));
    store = new WorkspaceStore({ storage: storage.desktop_storage(commands.workspace_commands(bridge.native_bridge)), language: () => "en" });
    await store.start();
    assistant = create_assistant_operations(store, create_run_operations(store));
    stop_watching = assistant.watch_replies();
  }, 60000);

  afterAll(async () => {
    stop_watching?.();
    await store?.flush();
    store?.dispose();
    await ipc?.close();
    leave_native_shell();
    remove?.();
  }, 60000);

  async function clarify_confirm_plan_adopt(goal_id: string, runtime_id: string, before_plan: () => void = () => undefined) {
    await assistant.send(goal_id, "I want to ship the beta", "clarify", runtime_id);
    await until(() => expect(goal_now(goal_id).assistant?.processedRunId).toBeDefined());
    expect(goal_now(goal_id).assistant).toMatchObject({ draft, draftGoalVersion: 1, draftStateVersion: 1 });
    expect(goal_now(goal_id).assistant?.error).toBeUndefined();

    before_plan();
    await assistant.confirm_and_plan(view, goal_id, undefined, runtime_id, undefined);
    expect(goal_now(goal_id)).toMatchObject({ title: "Ship the beta", version: 2, status: "active", currentState: { summary: "The alpha works" } });
    await until(() => expect(goal_now(goal_id).assistant?.proposals).toHaveLength(2));
    expect(goal_now(goal_id).assistant?.error).toBeUndefined();

    await assistant.adopt(goal_id);
    const [a, b] = state().tasks;
    expect([a.title, b.title, a.goalId, b.goalId]).toEqual(["Recruit testers", "Send the build", goal_id, goal_id]);
    expect([a.dependencies, b.dependencies]).toEqual([[], [a.id]]);
    expect(goal_now(goal_id).assistant?.proposals.map((proposal) => [proposal.id, proposal.status, proposal.taskId]))
      .toEqual([["A", "adopted", a.id], ["B", "adopted", b.id]]);
  }

  it("drafts, confirms, plans and adopts through Codex, in the goal's managed directory", async () => {
    await clarify_confirm_plan_adopt("goal-codex", "codex");
    const task = state().tasks.find((candidate) => candidate.kind === "goal_assistant" && candidate.goalId === "goal-codex")!;
    expect(task.directory).toContain("goal-codex");
    expect(task.runs.map((run) => run.members[0].runtime.permissions?.codex?.sandbox)).toEqual(["read-only", "read-only"]);
    expect(read_argv("codex")).not.toContain("--own-flag");
  }, 120000);

  it("does the same through Pi, which runs with exactly the restricted arguments", async () => {
    write_pi_reply(clarify_reply);
    await clarify_confirm_plan_adopt("goal-pi", "pi", () => write_pi_reply(plan_reply));
    const restricted = ["--tools", "read,grep,find,ls", "--no-mcp", "--no-extensions", "--no-skills", "--no-prompt-templates", "--no-context-files"];
    const argv = read_argv("pi");
    const at = argv.indexOf("--tools");
    expect(argv.slice(at, at + restricted.length)).toEqual(restricted);
    expect(argv.filter((arg) => arg.startsWith("--no-") || arg === "--tools" || arg === "--own-flag"))
      .toEqual(restricted.filter((arg) => arg.startsWith("--")));
  }, 120000);
});
