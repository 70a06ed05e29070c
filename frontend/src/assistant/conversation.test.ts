// @vitest-environment node
import { describe, expect, it } from "vitest";
import { create_goal } from "../goals";
import { codex, commands, fake_ports, running_run, type FakePorts } from "../test-support/run_ports";
import type { StartRequest } from "../shell/native_records";
import type { Goal, RuntimeConfig } from "../state";
import {
  confirm_and_plan, send_to_goal_assistant, start_goal_exploration, stop_goal_assistant, type AssistantViewPorts,
} from "./conversation";
import { ASSISTANT_TEXTS } from "./messages";
import { with_assistant } from "./records";
import { draft } from "../test-support/assistant_replies";

const claude: RuntimeConfig = { id: "claude", name: "Claude Code", executable: "claude", adapter: "claude", enabled: true, args: ["--own"], defaultModel: "" };
const generic: RuntimeConfig = { id: "cli", name: "CLI", executable: "cli", adapter: "generic", enabled: true, args: ["{prompt}"], defaultModel: "" };
const goal: Goal = { ...create_goal({ title: "Ship the beta" }, { now: "2025-03-01T10:00:00.000Z" }), id: "g", workingDirectories: ["/work/ship", "/work/docs"] };

function ports_with(goals: Goal[] = [goal]): FakePorts {
  const ports = fake_ports([], { runtimes: [codex, claude, generic] });
  ports.state = { ...ports.state, goals };
  return ports;
}

const assistant_task = (ports: FakePorts) => ports.state.tasks.find((task) => task.id === ports.state.goals[0].assistant?.taskId)!;
const requests = (ports: FakePorts) => commands(ports, "start_run").map(([request]) => request as StartRequest);

function view_log() {
  const log: string[] = [];
  const view: AssistantViewPorts = {
    page_error: (text) => void log.push(`error:${text}`),
    plan_pending: (goal_id, pending) => void log.push(`pending:${goal_id}:${pending}`),
    first_confirmed: (goal_id) => void log.push(`confirmed:${goal_id}`),
  };
  return { log, view };
}

const GENERIC = "Choose a built-in runtime for restricted goal conversations; generic CLIs are not supported yet.";
const refusal = async (run: () => Promise<unknown>) => run().then(() => "none", (error: Error) => error.message);

describe("sending to the goal assistant", () => {
  it("starts a first turn on a new hidden task in the goal's directories, on a read-only runtime", async () => {
    const ports = ports_with();
    await send_to_goal_assistant(ports, "g", "", "plan", "codex");
    const task = assistant_task(ports);
    expect(ports.state.tasks.at(-1)).toBe(task);
    expect(task).toMatchObject({
      title: "Goal assistant", kind: "goal_assistant", goalId: "g", mode: "solo", directory: "/work/ship",
      workingDirectories: ["/work/ship", "/work/docs"], acceptance: ASSISTANT_TEXTS.task_acceptance.en, executor: "agent",
    });
    expect(ports.state.goals[0].assistant).toEqual({ taskId: task.id, input: "", requestPhase: "plan", proposals: [] });
    const [request] = requests(ports);
    expect(request).toMatchObject({ codexStreaming: true, directory: "/work/ship", additionalDirectories: ["/work/docs"] });
    expect(request.runtime.permissions).toEqual({ codex: { sandbox: "read-only", network: "inherit", additionalDirectories: [] } });
    expect(request.prompt).toContain("Current user instruction:\nYou are the Veltrane goal assistant.");
    expect(request.prompt).toContain("Current user input:\nOrganize the tasks needed to achieve this goal and wait for me to adopt them.");
    expect(task.messages.map((message) => message.text)).toEqual(["Please propose tasks for this goal."]);
  });

  it("keeps the task and its member's session while the runtime stays, and gives a changed runtime a new member", async () => {
    const ports = ports_with();
    await send_to_goal_assistant(ports, "g", "Hello", "clarify", "codex");
    const first = assistant_task(ports);
    const finish = (state: typeof ports.state) => ({
      ...state, tasks: state.tasks.map((task) => ({ ...task, runs: task.runs.map((run) => ({ ...run, members: run.members.map((member) => ({ ...member, status: "stopped" as const })) })) })),
    });
    ports.state = finish(ports.state);
    await send_to_goal_assistant(ports, "g", "Again", "plan");
    const second = assistant_task(ports);
    expect([second.id, second.members[0].id, second.runs.length]).toEqual([first.id, first.members[0].id, 2]);
    expect(ports.state.goals[0].assistant?.requestPhase).toBe("plan");
    ports.state = finish(ports.state);
    await send_to_goal_assistant(ports, "g", "Once more", "plan", "claude");
    const third = assistant_task(ports);
    expect(third.members[0]).toMatchObject({ runtimeId: "claude", name: "Claude Code" });
    expect(third.members[0].id).not.toBe(first.members[0].id);
    expect(requests(ports).at(-1)?.runtime).toMatchObject({ args: [], permissions: { claude: { mode: "plan" } } });
    expect(requests(ports).at(-1)?.codexStreaming).toBe(false);
  });

  it("steers a running assistant instead of starting a turn, leaving the request alone", async () => {
    const ports = ports_with();
    await send_to_goal_assistant(ports, "g", "Hello", "clarify", "codex");
    const task = assistant_task(ports);
    const member = task.members[0].id;
    const steerable = { id: "e1", taskId: task.id, runId: "live", memberId: member, timestamp: "", kind: "stdout" as const, text: '{"type":"runtime.capabilities","steer":true}\n' };
    ports.state = { ...ports.state, tasks: [{ ...task, runs: [running_run("live", [member])], events: [steerable] }] };
    await send_to_goal_assistant(ports, "g", "More detail", "plan");
    expect(commands(ports, "steer_run")).toEqual([["live", task.members[0].id, "More detail"]]);
    expect(ports.state.goals[0].assistant?.requestPhase).toBe("clarify");
    await stop_goal_assistant(ports, "g");
    expect(commands(ports, "stop_run")).toEqual([["live", null]]);
  });

  it("gives a goal without directories its managed directory", async () => {
    const ports = ports_with([{ ...goal, workingDirectories: undefined }]);
    await send_to_goal_assistant(ports, "g", "Hello", "clarify", "codex");
    expect(ports.state.goals[0].workingDirectories).toEqual(["/managed/g"]);
    expect(assistant_task(ports).directory).toBe("/managed/g");
  });

  it.each<[string, (ports: FakePorts) => void, string, string]>([
    ["in the browser preview", (ports) => void (ports.desktop = false), "codex", ASSISTANT_TEXTS.browser_preview.en],
    ["on a generic runtime", () => undefined, "cli", GENERIC],
    ["on a runtime that is not there", () => undefined, "missing", ASSISTANT_TEXTS.runtime_not_found.en],
    ["for a missing goal", (ports) => void (ports.state = { ...ports.state, goals: [] }), "codex", "Goal does not exist"],
    ["while the assistant's history is pending", (ports) => {
      const pending = {
        id: "t", title: "Goal assistant", directory: "/work/ship", workingDirectories: ["/work/ship", "/work/docs"], mode: "solo" as const, members: [], createdAt: "",
        messages: [], runs: [], events: [], kind: "goal_assistant" as const, goalId: "g", historyPending: true,
      };
      ports.state = { ...ports.state, tasks: [pending], goals: [with_assistant(goal, { taskId: "t" })] };
    }, "codex", ASSISTANT_TEXTS.assistant_busy.en],
  ])("refuses %s and changes nothing", async (_, prepare, runtime, expected) => {
    const ports = ports_with();
    prepare(ports);
    const before = ports.state;
    expect(await refusal(() => send_to_goal_assistant(ports, "g", "Hello", "clarify", runtime))).toBe(expected);
    expect(ports.state).toBe(before);
  });
});

describe("starting from an idea and confirming", () => {
  it("makes a goal of the whole first text, shows it and sends the idea", async () => {
    const ports = ports_with([]);
    ports.state = { ...ports.state, goalExplorationInput: "An idea" };
    const { log, view } = view_log();
    const id = await start_goal_exploration(ports, view, "An idea\nwith detail", "codex");
    const [made] = ports.state.goals;
    expect(made).toMatchObject({ id, title: "An idea\nwith detail", status: "clarifying", workingDirectories: [`/managed/${id}`] });
    // Sent: the idea is the conversation's, the composer left empty.
    expect(made.assistant).toMatchObject({ input: "", requestPhase: "clarify" });
    expect([ports.state.activeGoalId, ports.state.goalExplorationInput]).toEqual([id, ""]);
    expect(requests(ports)).toHaveLength(1);
    expect(log).toEqual([]);
  });

  it("keeps the new goal and shows the page error when the send fails", async () => {
    const ports = ports_with([]);
    const { log, view } = view_log();
    await start_goal_exploration(ports, view, "An idea", "cli");
    expect(ports.state.goals).toHaveLength(1);
    expect(ports.state.goals[0].assistant?.input).toBe("An idea");
    expect(log).toEqual([`error:${GENERIC}`]);
  });

  it("confirms a first draft, then asks for proposals while marked pending", async () => {
    const ports = ports_with();
    const { log, view } = view_log();
    await confirm_and_plan(ports, view, "g", draft(), "codex", { goal: 1, state: 1 });
    expect(ports.state.goals[0]).toMatchObject({ version: 2, status: "active", assistant: { confirmedVersion: 2, requestPhase: "plan" } });
    expect(log).toEqual(["confirmed:g", "error:null", "pending:g:true", "pending:g:false"]);
    expect(requests(ports)[0].prompt).toContain(`Current user input:\n${ASSISTANT_TEXTS.plan_request.en}`);
    expect(await refusal(() => confirm_and_plan(ports, view, "g", draft(), "codex", { goal: 1, state: 1 })))
      .toBe(ASSISTANT_TEXTS.draft_changed_confirm.en);
  });
});
