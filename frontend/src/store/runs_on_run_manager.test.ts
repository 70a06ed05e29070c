// The page's run operations against the real run manager and storage: a
// veltrane-cmd process behind the bridge, the fake Claude Code and Pi of the
// native tests as `claude` and `pi` on PATH, each behind a script that writes
// down its arguments (the fake Claude Code reads the first line of a prompt's
// closing instruction as directives: reply, hold, release, ask:N).
import { afterAll, beforeAll, describe, expect, it, vi } from "vitest";
import { stdout_objects } from "../runs/member_output_lines";
import { pending_permission_requests } from "../runs/permission_requests";
import { team_member, team_task } from "../test-support/run_ports";
import type { PlanStep, RuntimeConfig, TaskRecord, WorkspaceSnapshot } from "../state";
import { default_settings } from "../state/defaults";
import { CmdIpc, node_modules } from "../test-support/cmd_ipc";
import { in_native_shell, leave_native_shell } from "../test-support/fake_ipc";
import type { RunOperations } from "./run_operations";
import type { WorkspaceStore } from "./workspace_store";

const node_process = (globalThis as unknown as {
  process: { env: Record<string, string | undefined>; kill: (pid: number, signal: 0) => void };
}).process;
const cmd = node_process.env.VELTRANE_CMD;

// Whether a process (or, given a negative id, a process group) still exists.
function signalled(pid: number): boolean {
  try {
    node_process.kill(pid, 0);
    return true;
  } catch {
    return false;
  }
}
// The repository's root from this file's path (URLs resolve oddly under jsdom).
const root = decodeURIComponent(import.meta.url.replace(/^file:\/\//, "")).replace(/\/frontend\/src\/.*$/, "");
const fakes = { claude: `${root}/tests/runtime/claude/fake_claude.mjs`, pi: `${root}/tests/runtime/pi/fake_pi.mjs` };

const step: PlanStep = {
  id: "s1", title: "reply", instructions: "Summarise the notes.", kind: "agent", memberIds: ["a"], dependsOn: [],
  expectedOutput: "A summary", failurePolicy: "halt", status: "pending",
};

// The user's own arguments and permissions, which a goal assistant never gets.
const own_runtimes: RuntimeConfig[] = [
  {
    id: "claude-own", name: "Own Claude", executable: "claude", adapter: "claude", enabled: true, args: ["--own-flag"], defaultModel: "",
    permissions: { claude: { mode: "bypassPermissions", additionalDirectories: [], allowedTools: ["Bash"], disallowedTools: [] } },
  },
  { id: "pi-own", name: "Own Pi", executable: "pi", adapter: "pi", enabled: true, args: ["--own-flag"], defaultModel: "" },
];

// A command-line agent that writes down its process id and waits.
const sleeper = (bin: string): RuntimeConfig => ({
  id: "sleeper", name: "Sleeper", executable: "/bin/sh", adapter: "generic", enabled: true, defaultModel: "",
  args: ["-c", `echo $$ > '${bin}/sleeper.pid'; sleep 60`, "{prompt}"],
});

describe.skipIf(cmd === undefined)("runs from the page on the real run manager", () => {
  let home: string;
  let ipc: CmdIpc;
  let store: WorkspaceStore;
  let runs: RunOperations;
  let remove: () => void;
  let read_argv: (name: string) => string[];
  let last_pid: (name: string) => number;

  const task = (id: string): TaskRecord => store.get_view().state!.tasks.find((candidate) => candidate.id === id)!;
  const last_run = (id: string) => task(id).runs.at(-1)!;
  const statuses = (id: string) => last_run(id).members.map((member) => member.status);
  // What the fake received of one member's turn: the prompts written to it.
  const prompts = (id: string, member: string): string[] =>
    stdout_objects(task(id), last_run(id)).flatMap(({ memberId, line }) => {
      const received = line.line as { type?: string; message?: { content?: string } } | undefined;
      return memberId === member && line.type === "fake_received" && received?.type === "user" ? [received.message?.content ?? ""] : [];
    });
  const failures = (id: string) => task(id).events.filter((event) => event.kind === "failed").map((event) => event.text);
  const until = (check: () => unknown) => vi.waitFor(check, { timeout: 20000, interval: 50 });

  beforeAll(async () => {
    const node = await node_modules();
    home = node.fs.mkdtempSync(`${node.os.tmpdir()}/veltrane-page-runs-`);
    remove = () => node.fs.rmSync(home, { recursive: true, force: true });
    node.fs.mkdirSync(`${home}/bin`);
    node.fs.mkdirSync(`${home}/work`);
    for (const [name, fake] of Object.entries(fakes)) {
      node.fs.writeFileSync(`${home}/bin/${name}`, `#!/bin/sh\nprintf '%s\\n' "$@" > "$0.argv"\nexec '${fake}' "$@"\n`, { mode: 0o755 });
    }
    last_pid = (name) => {
      try {
        return Number(node.fs.readFileSync(`${home}/bin/${name}.pid`, "utf8"));
      } catch {
        return 0;
      }
    };
    read_argv = (name) => node.fs.readFileSync(`${home}/bin/${name}.argv`, "utf8").split("\n").slice(0, -1);
    ipc = await CmdIpc.start({ XDG_DATA_HOME: home, PATH: `${home}/bin:${node.env.PATH ?? ""}` });
    const members = [team_member("a", { runtimeId: "claude" }), team_member("b", { runtimeId: "claude" })];
    const seeded: WorkspaceSnapshot = {
      version: 2, goals: [], agents: [], activeTaskId: "team",
      settings: { ...default_settings("en"), runtimes: [...default_settings("en").runtimes, ...own_runtimes, sleeper(`${home}/bin`)] },
      tasks: [
        team_task("team", { title: "Team 🙂", directory: `${home}/work`, workingDirectories: [`${home}/work`], members }),
        // An emoji across the prompt's 300-unit cut of the title.
        team_task("solo", { mode: "solo", title: `${"x".repeat(299)}🙂`, directory: `${home}/work`, workingDirectories: [`${home}/work`], members: members.slice(0, 1) }),
        team_task("assistant", {
          kind: "goal_assistant", directory: `${home}/work`, workingDirectories: [`${home}/work`],
          members: [team_member("c", { runtimeId: "claude-own" }), team_member("p", { runtimeId: "pi-own" })],
        }),
        team_task("sleeper", {
          mode: "solo", directory: `${home}/work`, workingDirectories: [`${home}/work`], members: [team_member("s", { runtimeId: "sleeper" })],
        }),
        team_task("plan", { directory: `${home}/work`, workingDirectories: [`${home}/work`], members: members.slice(0, 1), plan: [step] }),
      ],
    };
    await ipc.invoke("save_state", { state: seeded });
    const [bridge, commands, storage, { WorkspaceStore }, { create_run_operations }] = await in_native_shell(ipc, () => Promise.all([
      import("../shell/native_bridge"), import("../shell/workspace_commands"), import("./storage"), import("./workspace_store"),
      import("./run_operations"),
    ]));
    store = new WorkspaceStore({ storage: storage.desktop_storage(commands.workspace_commands(bridge.native_bridge)), language: () => "en" });
    await store.start();
    runs = create_run_operations(store);
  }, 60000);

  afterAll(async () => {
    await store?.flush();
    store?.dispose();
    await ipc?.close();
    leave_native_shell();
    remove?.();
  }, 60000);

  it("starts every member with its prompt, and a second send resumes each member's session", async () => {
    await runs.start_task_run("team", "reply", "all");
    await until(() => expect(failures("team")).toEqual([]));
    await until(() => expect(statuses("team")).toEqual(["completed", "completed"]));
    const [first] = prompts("team", "a");
    expect(first).toBe([
      "Task: Team 🙂",
      "Your member name: A; role: role a",
      "Role instructions: role a",
      "Acceptance requirements: Not yet agreed; report verification and limitations in the result.",
      "Execution mode: Multi-member collaboration; work only within your assigned role and do not assume other members have completed their work.",
      "This is a new runtime session. The complete public conversation saved by the manager follows; this does not restore the previous session's internal state.",
      `Working directory: ${home}/work`,
      "Existing public conversation (retained in full):\nNo conversation history.",
      "Current user instruction:\nreply",
    ].join("\n\n"));
    expect(prompts("team", "b")[0]).toContain("Your member name: B; role: role b");

    await runs.send_task_message("reply", "all");
    await until(() => expect(statuses("team")).toEqual(["completed", "completed"]));
    const [resumed] = prompts("team", "a");
    expect(resumed).toContain("Continue the current native runtime session");
    expect(resumed).not.toContain("Existing public conversation");
    expect(last_run("team").members.map((member) => member.sessionId)).toEqual(["fake-session-1", "fake-session-1"]);
  }, 60000);

  it("steers a running member with input it accepts, and stops a run whose member holds its turn", async () => {
    await runs.start_task_run("solo", "hold", "all");
    await until(() => expect(last_run("solo").members[0].status).toBe("running"));
    await until(() => expect(task("solo").events.some((event) => event.text.includes("runtime.capabilities"))).toBe(true));
    await runs.steer_running_members("solo", "release", "all");
    await until(() => expect(statuses("solo")).toEqual(["completed"]));
    expect(task("solo").messages.filter((message) => message.runId === last_run("solo").id).map((message) => message.text))
      .toContain("release");

    await runs.start_task_run("solo", "hold", "all");
    await until(() => expect(task("solo").events.some((event) => event.runId === last_run("solo").id && event.kind === "stdout")).toBe(true));
    await runs.stop_task_run("solo", last_run("solo").id);
    await until(() => expect(statuses("solo")).toEqual(["stopped"]));
    await until(async () => expect(await ipc.invoke("active_runtime_turns")).toEqual([]));
  }, 60000);

  it("stops a command-line agent's whole process group", async () => {
    await runs.start_task_run("sleeper", "wait", "all");
    // The shell leads its own process group, in which its sleep runs.
    await until(() => expect(last_pid("sleeper")).toBeGreaterThan(0));
    const group = -last_pid("sleeper");
    expect(signalled(group)).toBe(true);
    await runs.stop_task_run("sleeper", last_run("sleeper").id);
    await until(() => expect(statuses("sleeper")).toEqual(["stopped"]));
    await until(() => expect(signalled(group)).toBe(false));
  }, 60000);

  it("answers a member's permission request, after which its turn completes", async () => {
    await runs.start_task_run("solo", "ask:1", "all");
    await until(() => expect(pending_permission_requests(task("solo"))).toHaveLength(1));
    const [request] = pending_permission_requests(task("solo"));
    const allow = request.options.find((option) => option.kind.startsWith("allow")) ?? request.options[0];
    await runs.respond_permission_request(request, allow.optionId);
    await until(() => expect(statuses("solo")).toEqual(["completed"]));
    expect(pending_permission_requests(task("solo"))).toEqual([]);
  }, 60000);

  it("runs a goal assistant on read-only copies of Claude Code and Pi, without the user's own arguments", async () => {
    await runs.start_task_run("assistant", "reply", "all");
    await until(() => expect(statuses("assistant")).toEqual(["completed", "completed"]));
    const claude = read_argv("claude");
    expect(claude).toEqual(expect.arrayContaining(["--restricted", "--tools", "Read,Grep,Glob", "--strict-mcp-config"]));
    expect(claude).not.toContain("--own-flag");
    expect(claude.join(" ")).not.toContain("bypassPermissions");
    const pi = read_argv("pi");
    expect(pi.join(" ")).toContain("--tools read,grep,find,ls --no-mcp --no-extensions --no-skills --no-prompt-templates --no-context-files");
    expect(pi).not.toContain("--own-flag");
  }, 60000);

  it("starts a ready plan step with its step prompt once orchestration runs", async () => {
    await store.ensure_task_ready("plan");
    const stop = runs.watch_orchestration();
    try {
      await runs.toggle_orchestration("plan", true);
      await until(() => expect(task("plan").plan![0].status).toBe("review"));
      expect(statuses("plan")).toEqual(["completed"]);
      expect(prompts("plan", "a")[0]).toContain("Current user instruction:\nreply\n\nSummarise the notes.\n\nExpected output: A summary");
    } finally {
      stop();
    }
  }, 60000);
});
